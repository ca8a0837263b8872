// Sockets over Winsock 2: non-blocking sockets waited on with select. A name
// is looked up by getaddrinfo on a thread of its own that the caller waits
// for no longer than its deadline; the asynchronous GetAddrInfoExW needs
// Windows 8, and hosts still run on older systems.

// Winsock 2 goes first: windows.h would otherwise bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sockets.h"

namespace panoravell::platform {
namespace {

using Clock = std::chrono::steady_clock;

/// Winsock for the life of the library: started on first use, cleaned up by
/// the static destructor that runs when the library is unloaded.
class Winsock {
 public:
  Winsock() noexcept {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 0), &data) == 0;
  }
  ~Winsock() {
    if (started_) WSACleanup();
  }
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;

  bool Started() const noexcept { return started_; }

 private:
  bool started_ = false;
};

bool StartWinsock() noexcept {
  // Initialised once even when two threads come at the same time.
  static const Winsock winsock;
  return winsock.Started();
}

DWORD MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

enum class Readiness { kRead, kWrite };

/// Waits until the socket can be read or written, or has failed; false when
/// the deadline passes first. A failed connect shows in the exception set.
bool WaitFor(SOCKET socket, Readiness readiness, Deadline deadline) {
  while (true) {
    const DWORD left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    const int count = readiness == Readiness::kRead ? select(0, &ready, nullptr, &failed, &wait)
                                                    : select(0, nullptr, &ready, &failed, &wait);
    if (count > 0) return true;
    if (count == SOCKET_ERROR && WSAGetLastError() != WSAEINTR) return false;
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
  hints.ai_flags = flags;
  return hints;
}

/// A lookup shared by the caller and the thread that runs it; whichever lets
/// go last frees it, so a caller that stops waiting leaves nothing dangling.
struct Lookup {
  Lookup() = default;
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;
  ~Lookup() {
    if (result != nullptr) freeaddrinfo(result);
    if (done != nullptr) CloseHandle(done);
  }

  volatile LONG references = 2;
  HANDLE done = nullptr;     // set once the thread has stored status and result
  HMODULE module = nullptr;  // held by the thread so the library stays loaded under it
  std::string host;
  std::string service;
  addrinfo* result = nullptr;
  int status = EAI_FAIL;
};

void Release(Lookup* lookup) {
  if (InterlockedDecrement(&lookup->references) == 0) delete lookup;
}

DWORD WINAPI RunLookup(void* parameter) {
  auto* lookup = static_cast<Lookup*>(parameter);
  const addrinfo hints = StreamHints(0);
  lookup->status =
      getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &lookup->result);
  SetEvent(lookup->done);
  const HMODULE module = lookup->module;
  Release(lookup);
  FreeLibraryAndExitThread(module, 0);
}

bool LookUpName(const char* host, const char* service, Deadline deadline,
                std::vector<SocketAddress>& out) {
  auto owned = std::make_unique<Lookup>();
  owned->host = host;
  owned->service = service;
  owned->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The thread keeps this library loaded until it has left the library's code.
  if (owned->done == nullptr ||
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&RunLookup), &owned->module)) {
    return false;
  }
  const HANDLE thread = CreateThread(nullptr, 0, RunLookup, owned.get(), 0, nullptr);
  if (thread == nullptr) {
    FreeLibrary(owned->module);
    return false;
  }
  Lookup* const lookup = owned.release();
  CloseHandle(thread);
  if (WaitForSingleObject(lookup->done, MillisecondsLeft(deadline)) == WAIT_OBJECT_0 &&
      lookup->status == 0) {
    try {
      Append(lookup->result, out);
    } catch (...) {
      out.clear();
    }
  }
  Release(lookup);
  return !out.empty();
}

}  // namespace

bool AttemptInternetConnection() noexcept { return InternetAttemptConnect(0) == ERROR_SUCCESS; }

bool ResolveHost(const char* host, std::uint16_t port, Deadline deadline,
                 std::vector<SocketAddress>& out) noexcept {
  out.clear();
  if (host == nullptr || host[0] == '\0' || !StartWinsock()) return false;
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
  if (!StartWinsock()) return kNoSocket;
  const SOCKET handle = socket(address.family, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) return kNoSocket;
  // Not handed down to processes the host starts.
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  u_long nonBlocking = 1;
  bool connected = ioctlsocket(handle, FIONBIO, &nonBlocking) == 0;
  if (connected && connect(handle, reinterpret_cast<const sockaddr*>(address.bytes),
                           static_cast<int>(address.length)) != 0) {
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      int size = sizeof error;
      if (!WaitFor(handle, Readiness::kWrite, deadline) ||
          getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
        error = WSAETIMEDOUT;
      }
    }
    connected = error == 0;
  }
  if (!connected) {
    closesocket(handle);
    return kNoSocket;
  }
  return static_cast<SocketHandle>(handle);
}

bool SendAll(SocketHandle socket, const void* data, std::size_t size, Deadline deadline) noexcept {
  const auto handle = static_cast<SOCKET>(socket);
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const int sent = send(handle, next, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (sent > 0) {
      next += sent;
      size -= static_cast<std::size_t>(sent);
      continue;
    }
    const int error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (error == WSAEINTR) continue;
    if (error != WSAEWOULDBLOCK || !WaitFor(handle, Readiness::kWrite, deadline)) return false;
  }
  return true;
}

long ReceiveSome(SocketHandle socket, void* buffer, std::size_t size, Deadline deadline) noexcept {
  const auto handle = static_cast<SOCKET>(socket);
  const int wanted = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  while (true) {
    const int got = recv(handle, static_cast<char*>(buffer), wanted, 0);
    if (got >= 0) return got;
    const int error = WSAGetLastError();
    if (error == WSAEINTR) continue;
    if (error != WSAEWOULDBLOCK || !WaitFor(handle, Readiness::kRead, deadline)) return -1;
  }
}

void CloseSocket(SocketHandle socket) noexcept {
  if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

}  // namespace panoravell::platform
