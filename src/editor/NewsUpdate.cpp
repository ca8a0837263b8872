#include "editor/NewsUpdate.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "core/Product.h"
#include "platform/sockets.h"
#include "support/HttpFetch.h"

namespace panoravell::news {
namespace {

/// Mixed into the month key so that the stored number is not the plain date.
constexpr std::int32_t kMonthKeyMask = 0x2B5E3C9;
/// The news area is two lines apart in the server's layout.
constexpr int kLineSpacing = 2;

const char* const kShippedServer = "http://news.vorelaudio.com";

std::atomic<std::int32_t> gPromptMonth{-1};

#if defined(PANORAVELL_NEWS_TESTING)
std::string gServer;
int gMonth = 0;
int gYear = 0;
int gFetches = 0;
#endif

const char* Server() {
#if defined(PANORAVELL_NEWS_TESTING)
  if (!gServer.empty()) return gServer.c_str();
#endif
  return kShippedServer;
}

}  // namespace

std::int32_t MonthKey(int month, int year) { return (month * 19 + year * 17) ^ kMonthKeyMask; }

std::int32_t CurrentMonthKey() {
#if defined(PANORAVELL_NEWS_TESTING)
  if (gMonth != 0) return MonthKey(gMonth, gYear);
#endif
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return MonthKey(local.tm_mon + 1, local.tm_year + 1900);
}

std::int32_t LastPromptMonthInProcess() { return gPromptMonth.load(std::memory_order_relaxed); }

void RememberPromptInProcess(std::int32_t month) {
  gPromptMonth.store(month, std::memory_order_relaxed);
}

std::string RequestUrl(std::int32_t height, std::int32_t width, bool firstTime) {
  char query[256];
  std::snprintf(query, sizeof query,
                "/info/info.php?id=%s&version=%s&scheme=1&height=%i&ls=%i&width=%i&firsttime=%i",
                ProductName(), ProductVersion(), static_cast<int>(height), kLineSpacing,
                static_cast<int>(width), firstTime ? 1 : 0);
  return std::string(Server()) + query;
}

bool Fetch(const std::string& url, std::string& markup) {
#if defined(PANORAVELL_NEWS_TESTING)
  ++gFetches;
#endif
  HttpFetch client;
  platform::AttemptInternetConnection();
  if (!client.Get(url.c_str())) return false;
  const std::int32_t length = client.BodyLength();
  if (length < 0 || length >= kHttpBodyLimit) return false;
  const char* body = client.Body();
  if (body == nullptr) return false;
  markup.assign(body, static_cast<std::size_t>(length));
  return true;
}

#if defined(PANORAVELL_NEWS_TESTING)
void SetServerForTesting(const char* server) { gServer = server != nullptr ? server : ""; }
void SetDateForTesting(int month, int year) {
  gMonth = month;
  gYear = year;
}
int FetchCountForTesting() { return gFetches; }
void ForgetPromptInProcessForTesting() { RememberPromptInProcess(-1); }
#endif

}  // namespace panoravell::news
