// HttpFetch against a real HTTP server on the loopback interface, started and
// stopped by each test, and its response reader and address splitter on their
// own. The client gets short limits, 1 s for each wait and 3 s in all, so that
// the hostile servers are done in seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "support/HttpFetch.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace panoravell {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr HttpLimits kLimits{1000, 3000};

// glibc looks names up on a thread it starts inside the C library, which the
// thread sanitizer cannot see and crashes on; those tests skip under it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kNameLookupUnsupported = true;
#else
constexpr bool kNameLookupUnsupported = false;
#endif

#if defined(_WIN32)
using NativeSocket = SOCKET;
constexpr NativeSocket kInvalid = INVALID_SOCKET;
constexpr int kNoSignal = 0;
void CloseNative(NativeSocket s) { closesocket(s); }
void SetNonBlocking(NativeSocket s) {
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}
bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

/// The test's own server needs Winsock before the client has started it.
struct WinsockForTests {
  WinsockForTests() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockForTests() { WSACleanup(); }
} gWinsock;
#else
using NativeSocket = int;
constexpr NativeSocket kInvalid = -1;
constexpr int kNoSignal = MSG_NOSIGNAL;
void CloseNative(NativeSocket s) { close(s); }
void SetNonBlocking(NativeSocket s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK); }
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
#endif

enum class Wait { kRead, kWrite };

/// Short waits only, so that the server thread sees a stop request soon.
bool Ready(NativeSocket s, Wait wait, milliseconds limit) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval time{0, static_cast<long>(limit.count() * 1000)};
  const int count = wait == Wait::kRead
                        ? select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &time)
                        : select(static_cast<int>(s) + 1, nullptr, &set, nullptr, &time);
  return count > 0;
}

/// What the server does with one connection once the request has arrived.
struct Reply {
  std::string bytes;       // sent first; "$PORT" stands for the server's port
  std::size_t filler = 0;  // then this many bytes of 'x'
  int trickleMs = 0;       // > 0: one byte at a time, this far apart
  bool hold = false;       // after sending, keep the connection open until the client closes
};

/// A scripted HTTP server on a loopback address and an ephemeral port: one
/// thread that serves at most kMaxConnections connections one after another,
/// connection i getting reply i (the last reply again once they run out),
/// and records each request's bytes exactly.
class LoopbackServer {
 public:
  static constexpr int kMaxConnections = 12;

  explicit LoopbackServer(int family = AF_INET) {
    listener_ = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == kInvalid) return;
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof v4;
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr.s6_addr[15] = 1;  // ::1
      size = sizeof v6;
    }
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      CloseNative(listener_);
      listener_ = kInvalid;
      return;
    }
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                    : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  }

  ~LoopbackServer() { Stop(); }

  bool Listening() const { return listener_ != kInvalid; }
  std::uint16_t Port() const { return port_; }

  void Serve(std::vector<Reply> replies) {
    replies_ = std::move(replies);
    thread_ = std::thread([this] { Run(); });
  }

  /// Stops the thread; connections still waiting to be accepted are counted.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ == kInvalid) return;
    while (Ready(listener_, Wait::kRead, milliseconds(0))) {
      const NativeSocket client = accept(listener_, nullptr, nullptr);
      if (client == kInvalid) break;
      ++connections_;
      CloseNative(client);
    }
    CloseNative(listener_);
    listener_ = kInvalid;
  }

  int Connections() const { return connections_; }
  std::vector<std::string> Requests() {
    const std::lock_guard<std::mutex> hold(guard_);
    return requests_;
  }

 private:
  void Run() {
    while (!stop_ && connections_ < kMaxConnections) {
      if (!Ready(listener_, Wait::kRead, milliseconds(20))) continue;
      const NativeSocket client = accept(listener_, nullptr, nullptr);
      if (client == kInvalid) continue;
      const Reply& reply = replies_[std::min<std::size_t>(connections_, replies_.size() - 1)];
      ++connections_;
      SetNonBlocking(client);
      Handle(client, reply);
      CloseNative(client);
    }
  }

  void Handle(NativeSocket client, const Reply& reply) {
    std::string request;
    const auto until = Clock::now() + std::chrono::seconds(2);
    char buffer[1024];
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos && Clock::now() < until) {
      if (!Ready(client, Wait::kRead, milliseconds(20))) continue;
      const int got = static_cast<int>(recv(client, buffer, sizeof buffer, 0));
      if (got <= 0 && !(got < 0 && WouldBlock())) break;
      if (got > 0) request.append(buffer, static_cast<std::size_t>(got));
    }
    {
      const std::lock_guard<std::mutex> hold(guard_);
      requests_.push_back(request);
    }

    std::string bytes = reply.bytes;
    for (std::size_t at; (at = bytes.find("$PORT")) != std::string::npos;) {
      bytes.replace(at, 5, std::to_string(port_));
    }
    const std::size_t total = bytes.size() + reply.filler;
    std::string piece;
    for (std::size_t sent = 0; sent < total && !stop_;) {
      if (!Ready(client, Wait::kWrite, milliseconds(20))) continue;
      const std::size_t size = reply.trickleMs > 0 ? 1 : std::min<std::size_t>(4096, total - sent);
      piece.clear();
      for (std::size_t i = sent; i < sent + size; ++i) piece += i < bytes.size() ? bytes[i] : 'x';
      const int done =
          static_cast<int>(send(client, piece.data(), static_cast<int>(size), kNoSignal));
      if (done < 0 && WouldBlock()) continue;
      if (done <= 0) return;  // the client has gone
      sent += static_cast<std::size_t>(done);
      for (int slept = 0; slept < reply.trickleMs && !stop_; slept += 10) {
        std::this_thread::sleep_for(milliseconds(10));
      }
    }
    while (reply.hold && !stop_) {
      if (!Ready(client, Wait::kRead, milliseconds(20))) continue;
      const int got = static_cast<int>(recv(client, buffer, sizeof buffer, 0));
      if (got == 0 || (got < 0 && !WouldBlock())) return;
    }
  }

  NativeSocket listener_ = kInvalid;
  std::uint16_t port_ = 0;
  std::vector<Reply> replies_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex guard_;
  std::vector<std::string> requests_;
};

std::string Request(const std::string& target, const std::string& host = "127.0.0.1") {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host +
         "\r\nUser-Agent: Microsoft-ATL-Native/7.00\r\n\r\n";
}

std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Reply Send(std::string bytes) { return Reply{std::move(bytes)}; }

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

/// How a server behaves, and so how long Get may hold the caller: a fair or
/// merely malformed reply costs next to nothing, a server that falls silent
/// one wait, one that trickles the whole fetch.
enum class Server { kFair, kHostile, kSilent, kTrickling };

struct FetchCase {
  const char* name;
  const char* path;  // after http://127.0.0.1:<port>; null for an empty address
  std::vector<Reply> replies;
  std::optional<std::string> body;  // what Get gives; nothing when it must fail
  int connections = 1;              // that the server sees
  Server server = Server::kFair;
  std::vector<std::string> targets = {};  // requested, in order, where they matter
};

const std::optional<std::string> kFails;

// One case to a line or two reads best.
// clang-format off
std::vector<FetchCase> FetchCases() {
  const std::string loop = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:$PORT/again\r\n"
                           "Content-Length: 0\r\n\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string b10239(10239, 'b');
  const std::string b10240(10240, 'b');
  return {
    {"200 with a length", "/info/info.php?id=Panoravell&version=2.2",
     {Send(Ok("<textline>news</textline>"))}, "<textline>news</textline>", 1, Server::kFair,
     {"/info/info.php?id=Panoravell&version=2.2"}},
    {"an address without a path asks for /", "", {Send(Ok("root"))}, "root", 1, Server::kFair,
     {"/"}},
    {"302 to a page that answers 200 gives the second body", "/first",
     {Send("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:$PORT/second?x=1#top\r\n"
           "Content-Length: 9\r\n\r\nredirect!"), Send(Ok("second"))},
     "second", 2, Server::kFair, {"/first", "/second?x=1"}},
    {"301 and 303 to absolute paths on the same server", "/a",
     {Send("HTTP/1.1 301 Moved\r\nLocation: /b\r\n\r\n"),
      Send("HTTP/1.0 303 See Other\r\nlocation:   /c  \r\nContent-Length: 0\r\n\r\n"),
      Send(Ok("c"))},
     "c", 3, Server::kFair, {"/a", "/b", "/c"}},
    {"five redirections in a row are followed", "/",
     {Send(loop), Send(loop), Send(loop), Send(loop), Send(loop), Send(Ok("sixth"))}, "sixth", 6},
    {"a redirection loop fails after five", "/", {Send(loop)}, kFails, 6, Server::kHostile},
    {"307 fails", "/", {Send("HTTP/1.1 307 Temporary\r\nLocation: /b\r\n\r\n")}, kFails},
    {"401 fails", "/", {Send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n")}, kFails},
    {"407 fails", "/", {Send("HTTP/1.1 407 Proxy\r\nContent-Length: 0\r\n\r\n")}, kFails},
    {"404 fails", "/", {Send("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno")}, kFails},
    {"206 is accepted", "/", {Send("HTTP/1.1 206 Partial\r\nContent-Length: 1\r\n\r\np")}, "p"},
    {"305 is accepted", "/", {Send("HTTP/1.1 305 Use Proxy\r\nContent-Length: 1\r\n\r\np")}, "p"},
    {"a redirection without Location fails", "/", {Send("HTTP/1.1 302 Found\r\n\r\n")}, kFails},
    {"a relative Location fails", "/",
     {Send("HTTP/1.1 302 Found\r\nLocation: next\r\n\r\n")}, kFails},
    {"an https:// Location fails", "/",
     {Send("HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:$PORT/\r\n\r\n")}, kFails, 1,
     Server::kHostile},
    {"a //host Location fails", "/",
     {Send("HTTP/1.1 302 Found\r\nLocation: //127.0.0.1:$PORT/\r\n\r\n")}, kFails},
    {"chunked with an extension and trailers", "/",
     {Send(chunked + "4;name=value\r\nWiki\r\n6\r\npedia \r\nD\r\nin\r\n\r\nchunks.\r\n"
                     "0\r\nExpires: never\r\nX-Checksum: 1\r\n\r\n")},
     "Wikipedia in\r\n\r\nchunks."},
    {"a malformed chunk size fails", "/", {Send(chunked + "zz\r\nabc\r\n0\r\n\r\n")}, kFails, 1,
     Server::kHostile},
    {"a chunk size beyond any integer fails", "/",
     {Send(chunked + "100000000000000000000000001\r\nabc\r\n")}, kFails, 1, Server::kHostile},
    {"a 10239-byte body is taken", "/", {Send(Ok(b10239))}, b10239},
    {"a 10240-byte body is refused", "/", {Send(Ok(b10240))}, kFails},
    {"a 10240-byte body without a length is refused", "/",
     {Send("HTTP/1.1 200 OK\r\n\r\n" + b10240)}, kFails},
    {"10240 bytes of chunks are refused", "/",
     {Send(chunked + "1000\r\n" + std::string(4096, 'c') + "\r\n1800\r\n")}, kFails},
    {"an endless body without a length is refused", "/",
     {Reply{"HTTP/1.1 200 OK\r\n\r\n", std::size_t{64} << 20}}, kFails, 1, Server::kHostile},
    {"oversize headers fail", "/",
     {Reply{"HTTP/1.1 200 OK\r\nX-Padding: ", std::size_t{1} << 20}}, kFails, 1, Server::kHostile},
    {"a close before the declared length fails", "/",
     {Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort")}, kFails, 1, Server::kHostile},
    {"a close inside the chunks fails", "/", {Send(chunked + "5\r\nabcde\r\n")}, kFails},
    {"a reply without a length ends with the close", "/",
     {Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil close")}, "until close"},
    {"disagreeing lengths fail", "/",
     {Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd")}, kFails},
    {"a garbled length fails", "/",
     {Send("HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc")}, kFails},
    {"an interim 100 before the reply is skipped", "/",
     {Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}, "ok"},
    {"a server that never answers fails after one wait", "/", {Reply{"", 0, 0, true}}, kFails, 1,
     Server::kSilent},
    {"a server that stops inside the headers fails after one wait", "/",
     {Reply{"HTTP/1.1 200 OK\r\nContent-", 0, 0, true}}, kFails, 1, Server::kSilent},
    {"a server that trickles a byte every 0.3 s fails at the deadline", "/",
     {Reply{Ok(std::string(200, 't')), 0, 300}}, kFails, 1, Server::kTrickling},
    {"an empty address fails without a connection", nullptr, {Send(Ok("never"))}, kFails, 0},
  };
}
// clang-format on

TEST(HttpFetch, AnswersEachServerAsItsReplyDeserves) {
  // Each hostile server is met more than once; the worst hold is what counts.
  constexpr int kRounds = 2;
  std::map<std::string, long long> worst;
  for (const FetchCase& c : FetchCases()) {
    SCOPED_TRACE(c.name);
    const bool hostile = c.server != Server::kFair;
    for (int round = 0; round < (hostile ? kRounds : 1); ++round) {
      LoopbackServer server;
      ASSERT_TRUE(server.Listening());
      server.Serve(c.replies);
      const std::string url =
          c.path == nullptr ? "" : "http://127.0.0.1:" + std::to_string(server.Port()) + c.path;

      HttpFetch fetch(kLimits);
      const auto start = Clock::now();
      const bool fetched = fetch.Get(url.c_str());
      const long long held = MillisecondsSince(start);
      server.Stop();

      EXPECT_EQ(fetched, c.body.has_value());
      if (c.body.has_value()) {
        ASSERT_NE(fetch.Body(), nullptr);
        EXPECT_EQ(std::string(fetch.Body(), static_cast<std::size_t>(fetch.BodyLength())), *c.body);
        EXPECT_EQ(fetch.Body()[fetch.BodyLength()], '\0');
      } else {
        EXPECT_EQ(fetch.Body(), nullptr);
        EXPECT_EQ(fetch.BodyLength(), 0);
      }
      EXPECT_EQ(server.Connections(), c.connections);
      const std::vector<std::string> requests = server.Requests();
      ASSERT_GE(requests.size(), c.targets.size());
      for (std::size_t i = 0; i < c.targets.size(); ++i) {
        EXPECT_EQ(requests[i], Request(c.targets[i], "127.0.0.1:" + std::to_string(server.Port())));
      }

      switch (c.server) {
        case Server::kFair:
        case Server::kHostile: EXPECT_LT(held, kLimits.waitMs); break;
        case Server::kSilent:
          EXPECT_GE(held, kLimits.waitMs);
          EXPECT_LT(held, kLimits.waitMs + 500);
          break;
        case Server::kTrickling:
          EXPECT_GE(held, kLimits.totalMs);
          EXPECT_LT(held, kLimits.totalMs + 500);
          break;
      }
      if (hostile) worst[c.name] = std::max(worst[c.name], held);
    }
  }
  std::printf(
      "Longest hold of the caller by each hostile server (limits: %d ms a wait, %d ms "
      "in all):\n",
      kLimits.waitMs, kLimits.totalMs);
  for (const auto& [name, held] : worst) std::printf("  %6lld ms  %s\n", held, name.c_str());
}

TEST(HttpFetch, ARedirectionToAnotherPortNamesItInTheHostLine) {
  LoopbackServer first;
  LoopbackServer second;
  ASSERT_TRUE(first.Listening() && second.Listening());
  const std::string firstHost = "127.0.0.1:" + std::to_string(first.Port());
  const std::string secondHost = "127.0.0.1:" + std::to_string(second.Port());
  first.Serve({Send("HTTP/1.1 302 Found\r\nLocation: http://" + secondHost +
                    "/there\r\nContent-Length: 0\r\n\r\n")});
  second.Serve({Send(Ok("moved"))});
  HttpFetch fetch(kLimits);
  EXPECT_TRUE(fetch.Get(("http://" + firstHost + "/here").c_str()));
  first.Stop();
  second.Stop();
  EXPECT_EQ(first.Requests(), std::vector<std::string>{Request("/here", firstHost)});
  EXPECT_EQ(second.Requests(), std::vector<std::string>{Request("/there", secondHost)});
}

TEST(HttpFetch, KeepsTheStatusAndHeaderLinesOfTheLastReply) {
  LoopbackServer server;
  ASSERT_TRUE(server.Listening());
  server.Serve(
      {Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n"
            "Content-Length: 0\r\n\r\n")});
  HttpFetch fetch(kLimits);
  EXPECT_FALSE(fetch.Get(("http://127.0.0.1:" + std::to_string(server.Port()) + "/").c_str()));
  EXPECT_EQ(fetch.StatusCode(), 401);
  EXPECT_EQ(fetch.HeaderLines(),
            (std::vector<std::string>{"WWW-Authenticate: Basic", "Content-Length: 0"}));
}

TEST(HttpFetch, AnswersNotModifiedWithoutABody) {
  LoopbackServer server;
  ASSERT_TRUE(server.Listening());
  server.Serve({Send("HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n")});
  HttpFetch fetch(kLimits);
  EXPECT_TRUE(fetch.Get(("http://127.0.0.1:" + std::to_string(server.Port()) + "/").c_str()));
  EXPECT_EQ(fetch.Body(), nullptr);
  EXPECT_EQ(fetch.BodyLength(), 0);
}

TEST(HttpFetch, ReachesAServerOnIPv6) {
  LoopbackServer server(AF_INET6);
  if (!server.Listening()) GTEST_SKIP() << "no IPv6 loopback here";
  server.Serve({Send(Ok("six"))});
  HttpFetch fetch(kLimits);
  EXPECT_TRUE(fetch.Get(("http://[::1]:" + std::to_string(server.Port()) + "/v6").c_str()));
  server.Stop();
  EXPECT_EQ(server.Requests(),
            std::vector<std::string>{Request("/v6", "[::1]:" + std::to_string(server.Port()))});
}

/// "localhost" goes through the name lookup. When it gives addresses of both
/// families, the server listens only on the family given last, so the client
/// must get past a refused first address.
TEST(HttpFetch, TriesTheResolvedAddressesInOrder) {
  if (kNameLookupUnsupported) GTEST_SKIP() << "name lookups under the thread sanitizer";
  std::vector<platform::SocketAddress> addresses;
  ASSERT_TRUE(
      platform::ResolveHost("localhost", 80, Clock::now() + std::chrono::seconds(5), addresses));
  LoopbackServer server(addresses.back().family);
  ASSERT_TRUE(server.Listening());
  server.Serve({Send(Ok("local"))});
  HttpFetch fetch(kLimits);
  EXPECT_TRUE(fetch.Get(("http://localhost:" + std::to_string(server.Port()) + "/").c_str()));
  server.Stop();
  EXPECT_EQ(server.Requests(),
            std::vector<std::string>{Request("/", "localhost:" + std::to_string(server.Port()))});
  if (addresses.front().family == addresses.back().family) {
    std::printf("localhost resolves to one family only: no refused address was tried\n");
  }
}

TEST(Sockets, NameLookupNeverOutlastsItsDeadline) {
  if (kNameLookupUnsupported) GTEST_SKIP() << "name lookups under the thread sanitizer";
  // A lookup whose deadline has passed is given up on at once, whether or not
  // the resolver has finished; the next lookups still work.
  for (int i = 0; i < 20; ++i) {
    std::vector<platform::SocketAddress> addresses;
    const auto start = Clock::now();
    platform::ResolveHost("localhost", 80, start, addresses);
    EXPECT_LT(MillisecondsSince(start), 100);
  }
  std::vector<platform::SocketAddress> addresses;
  EXPECT_TRUE(
      platform::ResolveHost("localhost", 80, Clock::now() + std::chrono::seconds(5), addresses));
}

struct ParseCase {
  const char* name;
  std::string response;
  HttpResponseParser::Outcome outcome;  // after the bytes and then the close
  int status = 0;
  std::string body = {};
};

/// The reader decides by the bytes alone: whole, byte by byte, or in the
/// middle, the outcome is the same.
TEST(HttpResponseParser, ReadsResponsesHoweverTheyAreCut) {
  using enum HttpResponseParser::Outcome;
  using namespace std::string_literals;
  // Status line, "X: ", the line ends and the empty line take 24 bytes.
  const std::string header(kHttpHeaderLimit - 24, 'h');
  const std::vector<ParseCase> cases = {
      {"minimal", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", kComplete, 200, "x"},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 1\n\nx", kComplete, 200, "x"},
      {"repeated agreeing lengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n"
       "content-length: 02\r\n\r\nab",
       kComplete, 200, "ab"},
      {"chunked overrides a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n"
       "Transfer-Encoding: Chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
       kComplete, 200, "ab"},
      {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", kComplete, 204},
      {"HTTP/2 status line", "HTTP/2 200 OK\r\n\r\n", kFailed},
      {"status beyond 599", "HTTP/1.1 600 OK\r\n\r\n", kFailed},
      {"two-digit status", "HTTP/1.1 20 OK\r\n\r\n", kFailed},
      {"101 switching protocols", "HTTP/1.1 101 Switching\r\n\r\n", kFailed},
      {"folded header line", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length: 0\r\n\r\n", kFailed},
      {"space before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 0\r\n\r\n", kFailed},
      {"bare carriage return", "HTTP/1.1 200 OK\r\nX: a\rb\r\nContent-Length: 0\r\n\r\n", kFailed},
      {"NUL in a header", "HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n"s, kFailed},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", kFailed},
      {"empty length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", kFailed},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       kFailed},
      {"gzip transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       kFailed},
      {"chunked twice",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       kFailed},
      {"chunk data longer than its size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\nabc\r\n0\r\n\r\n",
       kFailed},
      {"chunk size with a sign",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "+2\r\nab\r\n0\r\n\r\n",
       kFailed},
      {"malformed trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\nnot a field\r\n\r\n",
       kFailed},
      {"header section at its limit", "HTTP/1.1 200 OK\r\nX: " + header + "\r\n\r\n", kComplete,
       200},
      {"header section one byte over", "HTTP/1.1 200 OK\r\nX: " + header + "h\r\n\r\n", kFailed},
      {"truncated headers", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", kFailed},
      {"chunks cut too small",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
           [] {
             std::string chunks;
             for (int i = 0; i < 4000; ++i) chunks += "1\r\nc\r\n";
             return chunks;
           }(),
       kFailed},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t piece : {c.response.size(), std::size_t{1}, c.response.size() / 2 + 1}) {
      HttpResponseParser parser;
      for (std::size_t at = 0; at < c.response.size(); at += piece) {
        parser.Feed(std::string_view(c.response).substr(at, piece));
      }
      EXPECT_EQ(parser.Close(), c.outcome) << "in pieces of " << piece;
      if (c.outcome == kComplete) {
        EXPECT_EQ(parser.Status(), c.status);
        EXPECT_EQ(parser.Body(), c.body);
      }
    }
  }
}

TEST(HttpRequest, NamesThePortUnlessItIs80) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://news.example/info", "news.example"},
      {"http://news.example:80/info", "news.example"},
      {"http://news.example:8080/info", "news.example:8080"},
      {"http://[::1]/info", "[::1]"},
      {"http://[::1]:81/info", "[::1]:81"},
  };
  for (const auto& [address, host] : cases) {
    SCOPED_TRACE(address);
    const std::optional<HttpUrl> url = ParseHttpUrl(address);
    ASSERT_TRUE(url);
    EXPECT_EQ(HttpRequest(*url), Request("/info", host));
  }
}

TEST(HttpUrl, SplitsOnlyPlainHttpAddresses) {
  struct Case {
    const char* url;
    bool parsed;
    const char* host = "";
    std::uint16_t port = 80;
    const char* target = "";
  };
  const Case cases[] = {
      {"http://news.example/info/info.php?id=Panoravell&height=131", true, "news.example", 80,
       "/info/info.php?id=Panoravell&height=131"},
      {"HTTP://Host:8080", true, "Host", 8080, "/"},
      {"http://host:/p", true, "host", 80, "/p"},
      {"http://host?q=1#frag", true, "host", 80, "/?q=1"},
      {"http://[::1]:81/x", true, "[::1]", 81, "/x"},
      {"", false},
      {"https://host/", false},
      {"ftp://host/", false},
      {"http://", false},
      {"http:///path", false},
      {"http://user@host/", false},
      {"http://host:0/", false},
      {"http://host:65536/", false},
      {"http://host:8o/", false},
      {"http://[::1/", false},
      {"http://[]/", false},
      {"http://host/a b", false},
      {"http://host/a\r\nX-Injected: 1", false},
      {"http://h\xC3\xA9st/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<HttpUrl> url = ParseHttpUrl(c.url);
    ASSERT_EQ(url.has_value(), c.parsed);
    if (!url) continue;
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
  }
}

}  // namespace
}  // namespace panoravell
