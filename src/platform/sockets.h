// Stream sockets as the HTTP client needs them: names resolved to addresses,
// a connection opened, bytes sent and received, each step bounded by a
// deadline so that neither the network nor a peer can hold the caller past
// it. Policy (which deadline, how many attempts) lives in support/HttpFetch.
//
// Sockets are non-blocking from creation, closed on exec, and never raise a
// signal when the peer has gone. Every call may come from any thread; a
// socket is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace panoravell::platform {

using Deadline = std::chrono::steady_clock::time_point;

/// A platform socket handle (a file descriptor, or a Winsock SOCKET).
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};

/// One address to connect to, as the platform's sockaddr of its family.
struct SocketAddress {
  alignas(8) unsigned char bytes[128];  // room for any sockaddr the resolver gives
  std::uint32_t length = 0;
  int family = 0;
};

/// Asks the system to make a network connection available where that is a
/// separate step (a dial-up prompt on Windows); true where there is no such
/// step. The answer says little and callers may ignore it.
bool AttemptInternetConnection() noexcept;

/// Resolves host (a name or a numeric IPv4/IPv6 address without brackets) and
/// port into out, IPv4 and IPv6 addresses in the order the resolver gives.
/// Answers false, with out empty, when the name is not resolved before the
/// deadline; a lookup still running then is abandoned, not waited for.
bool ResolveHost(const char* host, std::uint16_t port, Deadline deadline,
                 std::vector<SocketAddress>& out) noexcept;

/// Opens a connection to address; kNoSocket when it is refused, fails or is
/// not established before the deadline.
SocketHandle ConnectSocket(const SocketAddress& address, Deadline deadline) noexcept;

/// Sends all size bytes; false when the peer has gone, on an error, or when
/// not everything could be sent before the deadline.
bool SendAll(SocketHandle socket, const void* data, std::size_t size, Deadline deadline) noexcept;

/// Receives what has arrived, waiting until something does: the number of
/// bytes stored (1 to size), 0 when the peer has closed its side, -1 on an
/// error or when nothing arrived before the deadline.
long ReceiveSome(SocketHandle socket, void* buffer, std::size_t size, Deadline deadline) noexcept;

/// Closes the socket without waiting for anything.
void CloseSocket(SocketHandle socket) noexcept;

}  // namespace panoravell::platform
