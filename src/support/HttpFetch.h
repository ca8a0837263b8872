// A one-shot HTTP/1.1 GET client for the editor's news: one request, its
// redirections followed, the reply checked and kept. Every way a server or
// the network could hold the caller or flood it is bounded: one deadline for
// the whole fetch, one for each single wait, and caps on the header section,
// the transfer framing and the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panoravell {

/// A body that would reach this many bytes is refused.
inline constexpr std::int32_t kHttpBodyLimit = 10240;
/// The status line, the header lines, their line ends and the empty line,
/// interim (1xx) responses and a chunked body's trailer lines together.
inline constexpr std::size_t kHttpHeaderLimit = 16384;
/// Chunk-size lines and the line ends after chunk data together: a server
/// cannot make the client read much more than the body by cutting it small.
inline constexpr std::size_t kHttpFramingLimit = 16384;

/// Reads one HTTP/1.x response to a GET from bytes as they arrive, in pieces
/// of any size. No sockets: the outcome depends on the bytes alone, never on
/// how they were cut. Once complete or failed it takes nothing more.
class HttpResponseParser {
 public:
  enum class Outcome { kNeedMore, kComplete, kFailed };

  /// Takes the next bytes of the response. Bytes after a complete response
  /// are ignored.
  Outcome Feed(std::string_view bytes);
  /// The peer has closed: completes a body that runs until the close, fails a
  /// response that is still short of its end.
  Outcome Close();

  Outcome Current() const { return outcome_; }
  /// True once the final (non-1xx) response's header section has been read.
  bool HeadersComplete() const { return state_ > State::kHeaders && outcome_ != Outcome::kFailed; }
  /// The final response's status code, or 0 before its status line.
  int Status() const { return status_; }
  /// The final response's header lines as received, without their line ends.
  const std::vector<std::string>& HeaderLines() const { return headerLines_; }
  /// The value of the first header line named name (any case), without the
  /// white space around it; nothing when there is no such line.
  std::optional<std::string_view> Header(std::string_view name) const;
  /// False for a response that cannot carry one (204, 304).
  bool HasBody() const { return hasBody_; }
  /// The body read so far, transfer framing removed.
  const std::string& Body() const { return body_; }

 private:
  enum class State {
    kStatusLine,
    kHeaders,
    kBodyLength,
    kBodyUntilClose,
    kChunkSize,
    kChunkData,
    kChunkDataEnd,
    kTrailers,
    kDone,
  };

  Outcome Fail();
  Outcome Step(std::string_view& bytes);
  /// Collects a line into line_; true once its line feed has arrived.
  bool TakeLine(std::string_view& bytes, std::size_t& budget);
  bool StatusLine(std::string_view line);
  bool HeaderLine(std::string_view line);
  bool HeadersDone();
  bool ChunkSizeLine(std::string_view line);
  bool AddBody(std::string_view bytes);

  State state_ = State::kStatusLine;
  Outcome outcome_ = Outcome::kNeedMore;
  int status_ = 0;
  std::vector<std::string> headerLines_;
  std::string line_;
  std::string body_;
  std::size_t headerBudget_ = kHttpHeaderLimit;
  std::size_t framingBudget_ = kHttpFramingLimit;
  std::size_t remaining_ = 0;  // body bytes still to come: of the length or of the chunk
  bool hasBody_ = true;
};

/// An http:// address split into what the request needs.
struct HttpUrl {
  std::string host;          // as in the Host line: an IPv6 address keeps its brackets
  std::uint16_t port = 80;   // 80 unless the address names another
  std::string target = "/";  // the path directly followed by the query; no fragment
};

/// Splits url as "http://host[:port][/path][?query][#fragment]"; nothing for
/// any other scheme, user information, an empty host, a bad port, or any
/// byte outside printable ASCII (nothing can be smuggled into the request).
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

/// The GET request for url, ready to send: its Host line names the port
/// unless it is 80.
std::string HttpRequest(const HttpUrl& url);

/// The address a redirection's Location names: an http:// address, or an
/// absolute path on base's server. Nothing for anything else.
std::optional<HttpUrl> ResolveLocation(const HttpUrl& base, std::string_view location);

/// How long a fetch may hold its caller. The defaults are the plug-in's;
/// tests of hostile servers give shorter ones.
struct HttpLimits {
  /// Each single network wait: name lookup, connect, send, each receive.
  std::int32_t waitMs = 10000;
  /// The whole Get, redirections included.
  std::int32_t totalMs = 20000;
};

/// The client. One object per fetch: created, one Get, read out, destroyed;
/// nothing survives it. Used by one thread at a time. Get blocks the calling
/// thread for at most the limits' totalMs.
class HttpFetch {
 public:
  /// Redirections followed in a row; one more fails the fetch.
  static constexpr int kMaxRedirects = 5;

  explicit HttpFetch(HttpLimits limits = {}) : limits_(limits) {}
  HttpFetch(const HttpFetch&) = delete;
  HttpFetch& operator=(const HttpFetch&) = delete;

  /// Fetches url (see ParseHttpUrl) and follows 301, 302 and 303. True when a
  /// complete response with status 200 to 206, 304 or 305 arrived in time.
  /// An empty or malformed url fails at once, before any network activity.
  /// Never throws.
  bool Get(const char* url) noexcept;

  /// The body's length in bytes without transfer framing; 0 after a failed Get.
  std::int32_t BodyLength() const noexcept;
  /// The body followed by a zero byte, valid while this object lives; null
  /// after a failed Get and for a response without a body (204, 304).
  const char* Body() const noexcept;
  /// The status code of the last response read, also after a failed Get; 0
  /// when none was read.
  int StatusCode() const noexcept { return status_; }
  /// The header lines of the last response read, without their line ends.
  const std::vector<std::string>& HeaderLines() const noexcept { return headerLines_; }

 private:
  bool Fetch(const char* url);

  HttpLimits limits_;
  int status_ = 0;
  std::vector<std::string> headerLines_;
  std::string body_;
  bool hasBody_ = false;
};

}  // namespace panoravell
