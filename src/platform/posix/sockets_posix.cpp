// Sockets over POSIX: non-blocking descriptors waited on with poll, names
// looked up with glibc's getaddrinfo_a so that a slow resolver cannot hold the
// caller past its deadline.
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/sockets.h"

namespace panoravell::platform {
namespace {

using Clock = std::chrono::steady_clock;

/// Milliseconds left until deadline, rounded up so that a wait never ends
/// just short of it; 0 once it has passed.
int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

/// Waits until fd is ready for events, has failed or has hung up; false when
/// the deadline passes first or poll itself fails.
bool WaitFor(int fd, short events, Deadline deadline) {
  while (true) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, left);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void Append(const addrinfo* list, std::vector<SocketAddress>& out) {
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    if (entry->ai_addr == nullptr || entry->ai_addrlen > sizeof(SocketAddress::bytes)) continue;
    SocketAddress address;
    std::memcpy(address.bytes, entry->ai_addr, entry->ai_addrlen);
    address.length = static_cast<std::uint32_t>(entry->ai_addrlen);
    address.family = entry->ai_family;
    out.push_back(address);
  }
}

addrinfo StreamHints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV | flags;
  return hints;
}

/// One asynchronous lookup with everything the resolver's thread reads and
/// writes, which must stay put until that thread is done with it.
struct Lookup {
  std::string host;
  std::string service;
  addrinfo hints = StreamHints(0);
  gaicb request{};
};

void Free(Lookup* lookup) {
  if (lookup->request.ar_result != nullptr) freeaddrinfo(lookup->request.ar_result);
  delete lookup;
}

std::mutex gAbandonedGuard;

/// Lookups given up on while the resolver was still at them. They are freed
/// once the resolver has finished, on a later lookup; until then they stay
/// reachable from here. Never destroyed: the resolver may outlive main.
std::vector<Lookup*>& Abandoned() {
  static auto* const abandoned = new std::vector<Lookup*>;
  return *abandoned;
}

void FreeFinishedAbandoned() {
  const std::lock_guard<std::mutex> hold(gAbandonedGuard);
  std::erase_if(Abandoned(), [](Lookup* lookup) {
    if (gai_error(&lookup->request) == EAI_INPROGRESS) return false;
    Free(lookup);
    return true;
  });
}

void Abandon(Lookup* lookup) {
  // Cancelled means the request never left the queue; all done means the
  // resolver has let go of it.
  const int cancel = gai_cancel(&lookup->request);
  if (cancel == EAI_CANCELED || cancel == EAI_ALLDONE) {
    Free(lookup);
    return;
  }
  const std::lock_guard<std::mutex> hold(gAbandonedGuard);
  try {
    Abandoned().push_back(lookup);
  } catch (...) {
    // Without room to remember it, the lookup is left to the resolver: a
    // small leak is better than memory it may still write to.
  }
}

bool LookUpName(const char* host, const char* service, Deadline deadline,
                std::vector<SocketAddress>& out) {
  FreeFinishedAbandoned();
  auto* lookup = new Lookup{host, service};
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    Free(lookup);
    return false;
  }
  while (gai_error(&lookup->request) == EAI_INPROGRESS) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
      Abandon(lookup);
      return false;
    }
    const timespec wait{left / 1000, (left % 1000) * 1000000L};
    // Returns when the lookup is done, the time is up or a signal came.
    gai_suspend(list, 1, &wait);
  }
  if (gai_error(&lookup->request) == 0) {
    try {
      Append(lookup->request.ar_result, out);
    } catch (...) {
      out.clear();
    }
  }
  Free(lookup);
  return !out.empty();
}

}  // namespace

bool AttemptInternetConnection() noexcept { return true; }

bool ResolveHost(const char* host, std::uint16_t port, Deadline deadline,
                 std::vector<SocketAddress>& out) noexcept {
  out.clear();
  if (host == nullptr || host[0] == '\0') return false;
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  try {
    // A numeric address needs no resolver and cannot block.
    const addrinfo numeric = StreamHints(AI_NUMERICHOST);
    addrinfo* list = nullptr;
    if (getaddrinfo(host, service, &numeric, &list) == 0) {
      Append(list, out);
      freeaddrinfo(list);
      return !out.empty();
    }
    return LookUpName(host, service, deadline, out);
  } catch (...) {
    out.clear();
    return false;
  }
}

SocketHandle ConnectSocket(const SocketAddress& address, Deadline deadline) noexcept {
  const int fd = socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  // A non-blocking connect interrupted by a signal goes on in the background,
  // just as one in progress does.
  if (connect(fd, reinterpret_cast<const sockaddr*>(address.bytes), address.length) != 0) {
    int error = errno;
    if (error == EINPROGRESS || error == EINTR) {
      socklen_t size = sizeof error;
      if (!WaitFor(fd, POLLOUT, deadline) ||
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = ETIMEDOUT;
      }
    }
    if (error != 0) {
      close(fd);
      return kNoSocket;
    }
  }
  return static_cast<SocketHandle>(fd);
}

bool SendAll(SocketHandle socket, const void* data, std::size_t size, Deadline deadline) noexcept {
  const int fd = static_cast<int>(socket);
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE in the host.
    const ssize_t sent = send(fd, next, size, MSG_NOSIGNAL);
    if (sent > 0) {
      next += sent;
      size -= static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

long ReceiveSome(SocketHandle socket, void* buffer, std::size_t size, Deadline deadline) noexcept {
  const int fd = static_cast<int>(socket);
  size = std::min<std::size_t>(size, LONG_MAX);
  while (true) {
    const ssize_t got = recv(fd, buffer, size, 0);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!WaitFor(fd, POLLIN, deadline)) return -1;
  }
}

void CloseSocket(SocketHandle socket) noexcept {
  if (socket != kNoSocket) close(static_cast<int>(socket));
}

}  // namespace panoravell::platform
