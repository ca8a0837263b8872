// The monthly news: when the editor offers it, where it is asked for, and
// fetching it. The editor shows what arrives; everything here runs on the
// host's user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "support/HttpFetch.h"

namespace panoravell::news {

/// The settings value that remembers the month of the last prompt.
inline constexpr char kMonthValueName[] = "RMD";

/// The environment variable that may point the plug-in's news at a server on
/// this machine, "http://127.0.0.1:PORT" or "http://[::1]:PORT", for tests of
/// the built plug-in. Any other value is ignored.
inline constexpr char kServerVariable[] = "PANORAVELL_NEWS_SERVER";

/// A number that changes with every calendar month; month is 1..12.
std::int32_t MonthKey(int month, int year);

/// The month key of today's local date.
std::int32_t CurrentMonthKey();

/// The server a value of kServerVariable names, as "http://host[:port]",
/// when it is a loopback address by number; nothing for anything else (names
/// included: a name could be made to resolve elsewhere).
std::optional<std::string> LoopbackServer(const char* value);

/// Where an editor's news comes from, what month it is, and the month of the
/// last prompt shown. The plug-in's editors share ShippedSource(); a test
/// hands its editor a source of its own.
class Source {
 public:
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  virtual ~Source() = default;

  /// The month key of today: CurrentMonthKey().
  virtual std::int32_t CurrentMonth() const;
  /// The news server as "http://host[:port]": the maker's, unless
  /// kServerVariable names a loopback server.
  virtual std::string Server() const;
  /// How long a fetch may hold the user-interface thread.
  virtual HttpLimits Limits() const { return {}; }

  /// The month key of the last prompt shown through this source, or -1. The
  /// settings keep the month for every process; this keeps it for the
  /// process where they cannot (a settings folder that cannot be written).
  std::int32_t LastPromptMonth() const { return promptMonth_.load(std::memory_order_relaxed); }
  void RememberPrompt(std::int32_t month) { promptMonth_.store(month, std::memory_order_relaxed); }

 private:
  std::atomic<std::int32_t> promptMonth_{-1};
};

/// The source of every editor the plug-in makes, for the life of the process.
Source& ShippedSource();

/// The request to server for the news area of the given size in pixels.
std::string RequestUrl(const std::string& server, std::int32_t height, std::int32_t width,
                       bool firstTime);

/// Asks the news server; true with markup set to the reply's text when a
/// usable reply (under kHttpBodyLimit bytes) arrived. Holds the caller for as
/// long as the fetch takes, which the limits bound.
bool Fetch(const std::string& url, const HttpLimits& limits, std::string& markup);

}  // namespace panoravell::news
