// A one-thread HTTP server on the loopback address for tests: it answers
// every connection with the reply it was given and records what arrived.
// POSIX sockets or Winsock, behind the few calls below; every wait is bounded
// and the destructor stops it. On Windows it goes before windows.h, which
// would otherwise bring in the old winsock.h.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace panoravell::testing {

namespace loopback {

#ifdef _WIN32
using Socket = SOCKET;
using Length = int;
constexpr Socket kNoSocket = INVALID_SOCKET;

inline bool StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
inline void StopSockets() { WSACleanup(); }
inline Socket Listener() { return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }
inline Socket Accept(Socket listener) { return ::accept(listener, nullptr, nullptr); }
/// True when the socket can be read within 20 ms.
inline bool Readable(Socket s) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{0, 20000};
  return ::select(0, &set, nullptr, nullptr, &wait) == 1;
}
inline long Receive(Socket s, char* buffer, std::size_t size) {
  return ::recv(s, buffer, static_cast<int>(size), 0);
}
inline long Send(Socket s, const char* data, std::size_t size) {
  return ::send(s, data, static_cast<int>(size), 0);
}
/// Ends the reply and lets the socket go.
inline void Finish(Socket s) {
  ::shutdown(s, SD_SEND);
  ::closesocket(s);
}
inline void Close(Socket s) { ::closesocket(s); }
#else
using Socket = int;
using Length = socklen_t;
constexpr Socket kNoSocket = -1;

inline bool StartSockets() { return true; }
inline void StopSockets() {}
inline Socket Listener() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline Socket Accept(Socket listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
/// True when the socket can be read within 20 ms.
inline bool Readable(Socket s) {
  pollfd waiting{s, POLLIN, 0};
  return ::poll(&waiting, 1, 20) > 0;
}
inline long Receive(Socket s, char* buffer, std::size_t size) { return ::recv(s, buffer, size, 0); }
inline long Send(Socket s, const char* data, std::size_t size) {
  return ::send(s, data, size, MSG_NOSIGNAL);
}
/// Ends the reply and lets the socket go.
inline void Finish(Socket s) {
  ::shutdown(s, SHUT_WR);
  ::close(s);
}
inline void Close(Socket s) { ::close(s); }
#endif

}  // namespace loopback

class LoopbackHttpServer {
 public:
  /// Serves reply (status line, headers and body, as sent) to every request.
  explicit LoopbackHttpServer(std::string reply) : reply_(std::move(reply)) {
    started_ = loopback::StartSockets();
    if (!started_) return;
    listener_ = loopback::Listener();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    loopback::Length length = sizeof address;
    if (listener_ == loopback::kNoSocket ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~LoopbackHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != loopback::kNoSocket) loopback::Close(listener_);
    if (started_) loopback::StopSockets();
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
  void Serve() {
    while (!stop_) {
      if (!loopback::Readable(listener_)) continue;
      const loopback::Socket connection = loopback::Accept(listener_);
      if (connection == loopback::kNoSocket) continue;
      ++connections_;
      std::string request;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (request.find("\r\n\r\n") == std::string::npos &&
             std::chrono::steady_clock::now() < end) {
        if (!loopback::Readable(connection)) continue;
        char buffer[1024];
        const long got = loopback::Receive(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      std::size_t sent = 0;
      while (sent < reply_.size()) {
        const long n = loopback::Send(connection, reply_.data() + sent, reply_.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      loopback::Finish(connection);
    }
  }

  std::string reply_;
  bool started_ = false;
  loopback::Socket listener_ = loopback::kNoSocket;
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
