// Feeds arbitrary bytes to the HTTP response reader, whole and cut into
// pieces whose sizes come from the input itself: both must give the same
// outcome, status, header lines and body, since a server decides where the
// network cuts its reply. Whatever is read must stay within the client's
// caps. The same bytes, read as a Location, must never yield an address that
// could carry anything but a plain request line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/HttpFetch.h"

namespace {

using panoravell::HttpResponseParser;
using panoravell::HttpUrl;
using Outcome = HttpResponseParser::Outcome;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "http_response_fuzz: %s\n", what);
    std::abort();
  }
}

bool Same(const HttpResponseParser& a, const HttpResponseParser& b) {
  return a.Current() == b.Current() && a.Status() == b.Status() &&
         a.HeaderLines() == b.HeaderLines() && a.Body() == b.Body() && a.HasBody() == b.HasBody() &&
         a.HeadersComplete() == b.HeadersComplete();
}

void CheckCaps(const HttpResponseParser& parser) {
  Check(parser.Body().size() < static_cast<std::size_t>(panoravell::kHttpBodyLimit),
        "body reached the limit");
  std::size_t headerBytes = 0;
  for (const std::string& line : parser.HeaderLines()) {
    headerBytes += line.size() + 1;
    Check(line.find_first_of("\r\n") == std::string::npos, "line end inside a header line");
    Check(line.find(':') != std::string::npos, "header line without a colon");
  }
  Check(headerBytes <= panoravell::kHttpHeaderLimit, "header lines beyond the limit");
  if (parser.Current() == Outcome::kFailed) Check(parser.Body().empty(), "body kept on failure");
  if (parser.HeadersComplete()) {
    Check(parser.Status() >= 200 && parser.Status() <= 599, "final status out of range");
  }
  if (!parser.HasBody()) Check(parser.Body().empty(), "body on a reply that has none");
}

void CheckUrl(const HttpUrl& url) {
  const auto plain = [](char c) { return c > ' ' && c < 0x7F; };
  Check(!url.host.empty() && std::all_of(url.host.begin(), url.host.end(), plain), "bad host");
  Check(!url.target.empty() && url.target.front() == '/', "target without its slash");
  Check(std::all_of(url.target.begin(), url.target.end(), plain), "bad byte in the target");
  Check(url.target.find('#') == std::string::npos, "fragment in the target");
  Check(url.port != 0, "port 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  HttpResponseParser whole;
  whole.Feed(input);
  CheckCaps(whole);
  const Outcome beforeClose = whole.Current();

  // Piece sizes 1 to 16, taken in turn from the input's bytes.
  HttpResponseParser pieces;
  for (std::size_t at = 0, turn = 0; at < input.size(); ++turn) {
    const std::size_t piece = 1 + static_cast<std::uint8_t>(input[turn % input.size()]) % 16;
    pieces.Feed(input.substr(at, piece));
    at += piece;
  }
  Check(Same(whole, pieces), "cutting the bytes changed what was read");

  whole.Close();
  pieces.Close();
  CheckCaps(whole);
  Check(Same(whole, pieces), "cutting the bytes changed the outcome at the close");
  if (beforeClose != Outcome::kNeedMore) {
    Check(whole.Current() == beforeClose, "the close changed a settled outcome");
  }

  HttpUrl base;
  base.host = "news.example";
  if (const auto url = panoravell::ParseHttpUrl(input)) CheckUrl(*url);
  if (const auto next = panoravell::ResolveLocation(base, input)) CheckUrl(*next);
  return 0;
}
