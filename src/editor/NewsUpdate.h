// The monthly news: when the editor offers it, where it is asked for, and
// fetching it. The editor shows what arrives; everything here runs on the
// host's user-interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace panoravell::news {

/// The settings value that remembers the month of the last prompt.
inline constexpr char kMonthValueName[] = "RMD";

/// A number that changes with every calendar month; month is 1..12.
std::int32_t MonthKey(int month, int year);

/// The month key of today's local date.
std::int32_t CurrentMonthKey();

/// The month key of the last prompt this process showed, or -1. The
/// settings keep the month for every process; this keeps it for this one
/// where they cannot (a settings folder that cannot be written).
std::int32_t LastPromptMonthInProcess();
void RememberPromptInProcess(std::int32_t month);

/// The request for the news area of the given size in pixels.
std::string RequestUrl(std::int32_t height, std::int32_t width, bool firstTime);

/// Asks the news server; true with markup set to the reply's text when a
/// usable reply (under kHttpBodyLimit bytes) arrived. Holds the caller for as long
/// as the fetch takes, which the client bounds.
bool Fetch(const std::string& url, std::string& markup);

#if defined(PANORAVELL_NEWS_TESTING)
/// Test builds only: the server ("http://host:port") and the date to use;
/// null and 0 restore the shipped server and the clock.
void SetServerForTesting(const char* server);
void SetDateForTesting(int month, int year);
/// How many fetches were started since the process began.
int FetchCountForTesting();
/// Forgets the month of the last prompt this process showed.
void ForgetPromptInProcessForTesting();
#endif

}  // namespace panoravell::news
