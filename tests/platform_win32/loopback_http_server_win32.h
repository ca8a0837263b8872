// A one-thread HTTP server on the loopback address for the Windows tests: it
// answers every connection with the reply it was given and records what
// arrived. Winsock; every wait is bounded and the destructor stops it.
#pragma once

// Winsock 2 goes first: windows.h would otherwise bring in the old winsock.h.
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace panoravell::testing {

class LoopbackHttpServer {
 public:
  /// Serves reply (status line, headers and body, as sent) to every request.
  explicit LoopbackHttpServer(std::string reply) : reply_(std::move(reply)) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!started_) return;
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener_ == INVALID_SOCKET ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~LoopbackHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (started_) WSACleanup();
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  /// "http://127.0.0.1:port", or empty when the server could not start.
  std::string Address() const {
    return port_ == 0 ? std::string() : "http://127.0.0.1:" + std::to_string(port_);
  }
  int Connections() const { return connections_; }
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  /// True when the socket can be read within 20 ms.
  static bool Readable(SOCKET s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{0, 20000};
    return select(0, &set, nullptr, nullptr, &wait) == 1;
  }

  void Serve() {
    while (!stop_) {
      if (!Readable(listener_)) continue;
      const SOCKET connection = accept(listener_, nullptr, nullptr);
      if (connection == INVALID_SOCKET) continue;
      ++connections_;
      std::string request;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (request.find("\r\n\r\n") == std::string::npos &&
             std::chrono::steady_clock::now() < end) {
        if (!Readable(connection)) continue;
        char buffer[1024];
        const int got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      std::size_t sent = 0;
      while (sent < reply_.size()) {
        const int n =
            send(connection, reply_.data() + sent, static_cast<int>(reply_.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      shutdown(connection, SD_SEND);
      closesocket(connection);
    }
  }

  std::string reply_;
  bool started_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

/// A complete reply with the given status and body, framed by Content-Length.
inline std::string HttpReply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

}  // namespace panoravell::testing
