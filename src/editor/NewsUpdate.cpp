#include "editor/NewsUpdate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/Product.h"
#include "platform/sockets.h"

namespace panoravell::news {
namespace {

/// Mixed into the month key so that the stored number is not the plain date.
constexpr std::int32_t kMonthKeyMask = 0x2B5E3C9;
/// The news area is two lines apart in the server's layout.
constexpr int kLineSpacing = 2;

const char* const kShippedServer = "http://news.vorelaudio.com";

}  // namespace

std::int32_t MonthKey(int month, int year) { return (month * 19 + year * 17) ^ kMonthKeyMask; }

std::int32_t CurrentMonthKey() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return MonthKey(local.tm_mon + 1, local.tm_year + 1900);
}

std::optional<std::string> LoopbackServer(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::optional<HttpUrl> url = ParseHttpUrl(value);
  if (!url.has_value() || url->target != "/") return std::nullopt;
  if (url->host != "127.0.0.1" && url->host != "[::1]") return std::nullopt;
  std::string server = "http://";
  server += url->host;
  server += ':';
  server += std::to_string(url->port);
  return server;
}

std::int32_t Source::CurrentMonth() const { return CurrentMonthKey(); }

std::string Source::Server() const {
  if (std::optional<std::string> local = LoopbackServer(std::getenv(kServerVariable))) {
    return *local;
  }
  return kShippedServer;
}

Source& ShippedSource() {
  static Source source;
  return source;
}

std::string RequestUrl(const std::string& server, std::int32_t height, std::int32_t width,
                       bool firstTime) {
  char query[256];
  std::snprintf(query, sizeof query,
                "/info/info.php?id=%s&version=%s&scheme=1&height=%i&ls=%i&width=%i&firsttime=%i",
                ProductName(), ProductVersion(), static_cast<int>(height), kLineSpacing,
                static_cast<int>(width), firstTime ? 1 : 0);
  return server + query;
}

bool Fetch(const std::string& url, const HttpLimits& limits, std::string& markup) {
  HttpFetch client(limits);
  platform::AttemptInternetConnection();
  if (!client.Get(url.c_str())) return false;
  const std::int32_t length = client.BodyLength();
  if (length < 0 || length >= kHttpBodyLimit) return false;
  const char* body = client.Body();
  if (body == nullptr) return false;
  markup.assign(body, static_cast<std::size_t>(length));
  return true;
}

}  // namespace panoravell::news
