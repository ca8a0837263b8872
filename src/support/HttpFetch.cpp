#include "support/HttpFetch.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/sockets.h"

namespace panoravell {
namespace {

using Clock = std::chrono::steady_clock;

/// Longer than any address the news update builds, short enough that a
/// Location cannot make a large request.
constexpr std::size_t kMaxUrlLength = 4096;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  const char lower = Lower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

/// Splits "name: value"; false unless the name is a non-empty token directly
/// followed by the colon.
bool SplitField(std::string_view line, std::string_view& name, std::string_view& value) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  name = line.substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return false;
  value = TrimBlanks(line.substr(colon + 1));
  return true;
}

/// Calls each(element) for the non-empty elements of a comma-separated list.
template <typename Each>
bool ForEachElement(std::string_view list, Each each) {
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view element = TrimBlanks(list.substr(0, comma));
    if (!element.empty() && !each(element)) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

/// Printable ASCII without the space: all a request line may carry.
bool IsUrlChar(char c) { return c > ' ' && c < 0x7F; }

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

/// The path and query of a reference, fragment dropped, "/" when empty.
std::string Target(std::string_view pathAndQuery) {
  pathAndQuery = pathAndQuery.substr(0, pathAndQuery.find('#'));
  std::string target;
  target.reserve(pathAndQuery.size() + 1);
  if (pathAndQuery.empty() || pathAndQuery.front() != '/') target.push_back('/');
  target.append(pathAndQuery);
  return target;
}

bool Accepted(int status) {
  return (status >= 200 && status <= 206) || status == 304 || status == 305;
}

bool Redirected(int status) { return status == 301 || status == 302 || status == 303; }

/// Closes the connection however the exchange ends.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { platform::CloseSocket(socket_); }

  platform::SocketHandle socket_ = platform::kNoSocket;
};

/// The two limits every wait is held to.
class Deadlines {
 public:
  explicit Deadlines(Clock::time_point start)
      : total_(start + std::chrono::milliseconds(HttpFetch::kTotalLimitMs)) {}

  /// The end of the next single wait: the wait limit from now, never past
  /// the end of the whole fetch.
  platform::Deadline NextWait() const {
    return std::min(Clock::now() + std::chrono::milliseconds(HttpFetch::kWaitLimitMs), total_);
  }
  bool Over() const { return Clock::now() >= total_; }

 private:
  platform::Deadline total_;
};

/// One request on a connection of its own, read until the response is
/// complete or, for a status that is not accepted, until its header section
/// is: the body of a redirection or a refusal is of no interest.
bool Exchange(const HttpUrl& url, const Deadlines& deadlines, HttpResponseParser& response) {
  if (deadlines.Over()) return false;
  std::string host = url.host;
  if (host.front() == '[') host = host.substr(1, host.size() - 2);
  std::vector<platform::SocketAddress> addresses;
  if (!platform::ResolveHost(host.c_str(), url.port, deadlines.NextWait(), addresses)) {
    return false;
  }
  Connection connection;
  for (const platform::SocketAddress& address : addresses) {
    if (deadlines.Over()) return false;
    connection.socket_ = platform::ConnectSocket(address, deadlines.NextWait());
    if (connection.socket_ != platform::kNoSocket) break;
  }
  if (connection.socket_ == platform::kNoSocket) return false;

  const std::string request = "GET " + url.target + " HTTP/1.1\r\nHost: " + url.host +
                              "\r\nUser-Agent: Microsoft-ATL-Native/7.00\r\n\r\n";
  if (!platform::SendAll(connection.socket_, request.data(), request.size(),
                         deadlines.NextWait())) {
    return false;
  }

  char buffer[4096];
  while (true) {
    // Bytes already queued are taken without a wait; the deadline still holds.
    if (deadlines.Over()) return false;
    const long got =
        platform::ReceiveSome(connection.socket_, buffer, sizeof buffer, deadlines.NextWait());
    if (got < 0) return false;
    const HttpResponseParser::Outcome outcome =
        got == 0 ? response.Close()
                 : response.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (outcome != HttpResponseParser::Outcome::kNeedMore) {
      return outcome == HttpResponseParser::Outcome::kComplete;
    }
    if (response.HeadersComplete() && !Accepted(response.Status())) return true;
  }
}

}  // namespace

HttpResponseParser::Outcome HttpResponseParser::Fail() {
  body_.clear();
  state_ = State::kDone;
  return outcome_ = Outcome::kFailed;
}

HttpResponseParser::Outcome HttpResponseParser::Feed(std::string_view bytes) {
  while (outcome_ == Outcome::kNeedMore && !bytes.empty()) outcome_ = Step(bytes);
  return outcome_;
}

HttpResponseParser::Outcome HttpResponseParser::Close() {
  if (outcome_ != Outcome::kNeedMore) return outcome_;
  // Only a body without a length or chunks ends with the connection.
  if (state_ != State::kBodyUntilClose) return Fail();
  state_ = State::kDone;
  return outcome_ = Outcome::kComplete;
}

bool HttpResponseParser::TakeLine(std::string_view& bytes, std::size_t& budget) {
  const std::size_t end = bytes.find('\n');
  const std::size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
  if (take > budget) {
    Fail();
    return false;
  }
  budget -= take;
  line_.append(bytes.substr(0, take));
  bytes.remove_prefix(take);
  if (end == std::string_view::npos) return false;
  line_.pop_back();
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  // Control bytes (a carriage return not before the line feed, a NUL) make
  // the line unreadable; a tab is white space.
  for (const char c : line_) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
      Fail();
      return false;
    }
  }
  return true;
}

HttpResponseParser::Outcome HttpResponseParser::Step(std::string_view& bytes) {
  switch (state_) {
    case State::kStatusLine:
    case State::kHeaders:
    case State::kTrailers: {
      if (!TakeLine(bytes, headerBudget_)) return outcome_;
      const std::string line = std::move(line_);
      line_.clear();
      bool good = true;
      if (state_ == State::kStatusLine) {
        good = StatusLine(line);
      } else if (state_ == State::kHeaders) {
        good = line.empty() ? HeadersDone() : HeaderLine(line);
      } else if (line.empty()) {
        state_ = State::kDone;
      } else {
        // Trailer fields are checked for form and then dropped: the body's
        // framing is settled by now and nothing else in them is used.
        std::string_view name, value;
        good = SplitField(line, name, value);
      }
      if (!good) return Fail();
      return state_ == State::kDone ? Outcome::kComplete : Outcome::kNeedMore;
    }
    case State::kChunkSize:
    case State::kChunkDataEnd: {
      if (!TakeLine(bytes, framingBudget_)) return outcome_;
      const std::string line = std::move(line_);
      line_.clear();
      if (state_ == State::kChunkDataEnd) {
        // The chunk's data ends exactly where its size said.
        if (!line.empty()) return Fail();
        state_ = State::kChunkSize;
        return Outcome::kNeedMore;
      }
      return ChunkSizeLine(line) ? Outcome::kNeedMore : Fail();
    }
    case State::kBodyLength:
    case State::kChunkData: {
      const std::size_t take = std::min(remaining_, bytes.size());
      if (!AddBody(bytes.substr(0, take))) return Fail();
      bytes.remove_prefix(take);
      remaining_ -= take;
      if (remaining_ > 0) return Outcome::kNeedMore;
      if (state_ == State::kChunkData) {
        state_ = State::kChunkDataEnd;
        return Outcome::kNeedMore;
      }
      state_ = State::kDone;
      return Outcome::kComplete;
    }
    case State::kBodyUntilClose:
      if (!AddBody(bytes)) return Fail();
      bytes = {};
      return Outcome::kNeedMore;
    case State::kDone: break;
  }
  bytes = {};
  return outcome_;
}

bool HttpResponseParser::StatusLine(std::string_view line) {
  // "HTTP/1.x 200 reason"; the reason may be empty or missing.
  static constexpr std::string_view kVersion = "HTTP/1.";
  if (line.size() < 12 || line.substr(0, kVersion.size()) != kVersion || !IsDigit(line[7]) ||
      line[8] != ' ' || !IsDigit(line[9]) || !IsDigit(line[10]) || !IsDigit(line[11]) ||
      (line.size() > 12 && line[12] != ' ')) {
    return false;
  }
  status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  if (status_ < 100 || status_ > 599) return false;
  state_ = State::kHeaders;
  return true;
}

bool HttpResponseParser::HeaderLine(std::string_view line) {
  // A line folded onto the one before starts with white space, which is no
  // token: such folding is obsolete and ambiguous, and fails here.
  std::string_view name, value;
  if (!SplitField(line, name, value)) return false;
  headerLines_.emplace_back(line);
  return true;
}

std::optional<std::string_view> HttpResponseParser::Header(std::string_view name) const {
  for (const std::string& line : headerLines_) {
    std::string_view field, value;
    if (SplitField(line, field, value) && SameText(field, name)) return value;
  }
  return std::nullopt;
}

bool HttpResponseParser::HeadersDone() {
  if (status_ < 200) {
    // An interim response: the final one follows. Nothing was asked that
    // could switch the protocol.
    if (status_ == 101) return false;
    status_ = 0;
    headerLines_.clear();
    state_ = State::kStatusLine;
    return true;
  }
  if (status_ == 204 || status_ == 304) {
    hasBody_ = false;
    state_ = State::kDone;
    return true;
  }

  bool chunked = false;
  bool transferCoded = false;
  // Lengths saturate at the limit: any of them is refused, however large.
  std::optional<std::size_t> length;
  for (const std::string& line : headerLines_) {
    std::string_view name, value;
    SplitField(line, name, value);
    if (SameText(name, "Transfer-Encoding")) {
      transferCoded = true;
      const bool known = ForEachElement(value, [&](std::string_view coding) {
        // Only a single "chunked" is understood; anything else, compressed
        // or chunked twice, cannot be read.
        if (chunked || !SameText(coding, "chunked")) return false;
        chunked = true;
        return true;
      });
      if (!known) return false;
    } else if (SameText(name, "Content-Length")) {
      bool any = false;
      const bool agreed = ForEachElement(value, [&](std::string_view digits) {
        std::size_t number = 0;
        for (const char c : digits) {
          if (!IsDigit(c)) return false;
          number = std::min<std::size_t>(number * 10 + static_cast<std::size_t>(c - '0'),
                                         kHttpBodyLimit);
        }
        if (length.has_value() && *length != number) return false;
        length = number;
        any = true;
        return true;
      });
      if (!agreed || !any) return false;
    }
  }

  if (transferCoded) {
    // A transfer coding overrides any length given next to it.
    if (!chunked) return false;
    state_ = State::kChunkSize;
  } else if (length.has_value()) {
    if (*length >= static_cast<std::size_t>(kHttpBodyLimit)) return false;
    remaining_ = *length;
    state_ = remaining_ == 0 ? State::kDone : State::kBodyLength;
  } else {
    state_ = State::kBodyUntilClose;
  }
  return true;
}

bool HttpResponseParser::ChunkSizeLine(std::string_view line) {
  std::size_t size = 0;
  std::size_t digits = 0;
  for (; digits < line.size() && HexValue(line[digits]) >= 0; ++digits) {
    size = std::min<std::size_t>(size * 16 + static_cast<std::size_t>(HexValue(line[digits])),
                                 kHttpBodyLimit);
  }
  // Extensions after ";" carry nothing the client needs.
  const std::string_view rest = TrimBlanks(line.substr(digits));
  if (digits == 0 || (!rest.empty() && rest.front() != ';')) return false;
  if (size == 0) {
    state_ = State::kTrailers;
    return true;
  }
  if (body_.size() + size >= static_cast<std::size_t>(kHttpBodyLimit)) return false;
  remaining_ = size;
  state_ = State::kChunkData;
  return true;
}

bool HttpResponseParser::AddBody(std::string_view bytes) {
  if (body_.size() + bytes.size() >= static_cast<std::size_t>(kHttpBodyLimit)) return false;
  body_.append(bytes);
  return true;
}

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
  static constexpr std::string_view kScheme = "http://";
  if (url.size() > kMaxUrlLength || !std::all_of(url.begin(), url.end(), IsUrlChar) ||
      !SameText(url.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  const std::size_t authorityEnd = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, authorityEnd);
  const std::string_view rest =
      authorityEnd == std::string_view::npos ? std::string_view() : url.substr(authorityEnd);

  HttpUrl parsed;
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    const std::string_view address = authority.substr(1, close - 1);
    if (!std::all_of(address.begin(), address.end(),
                     [](char c) { return HexValue(c) >= 0 || c == ':' || c == '.'; })) {
      return std::nullopt;
    }
    host = authority.substr(0, close + 1);
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return std::nullopt;
  } else {
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return std::nullopt;
    authority.remove_prefix(host.size());
  }
  if (!authority.empty()) {
    // ":port"; an empty port is the default one.
    const std::string_view digits = authority.substr(1);
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
      return std::nullopt;
    }
    if (!digits.empty()) {
      unsigned port = 0;
      for (const char c : digits) port = port * 10 + static_cast<unsigned>(c - '0');
      if (port == 0 || port > 65535) return std::nullopt;
      parsed.port = static_cast<std::uint16_t>(port);
    }
  }
  parsed.host = std::string(host);
  parsed.target = Target(rest);
  return parsed;
}

std::optional<HttpUrl> ResolveLocation(const HttpUrl& base, std::string_view location) {
  // "//host/path" would move to another server under the same scheme; only
  // full http:// addresses do that.
  if (location.substr(0, 1) == "/" && location.substr(1, 1) != "/") {
    if (location.size() > kMaxUrlLength ||
        !std::all_of(location.begin(), location.end(), IsUrlChar)) {
      return std::nullopt;
    }
    HttpUrl next = base;
    next.target = Target(location);
    return next;
  }
  return ParseHttpUrl(location);
}

bool HttpFetch::Get(const char* url) noexcept {
  try {
    if (Fetch(url)) return true;
  } catch (...) {
  }
  body_.clear();
  hasBody_ = false;
  return false;
}

std::int32_t HttpFetch::BodyLength() const noexcept {
  return hasBody_ ? static_cast<std::int32_t>(body_.size()) : 0;
}

const char* HttpFetch::Body() const noexcept { return hasBody_ ? body_.c_str() : nullptr; }

bool HttpFetch::Fetch(const char* url) {
  status_ = 0;
  headerLines_.clear();
  body_.clear();
  hasBody_ = false;
  if (url == nullptr || url[0] == '\0') return false;
  std::optional<HttpUrl> target = ParseHttpUrl(url);
  if (!target.has_value()) return false;

  const Deadlines deadlines(Clock::now());
  for (int redirects = 0;; ++redirects) {
    HttpResponseParser response;
    const bool read = Exchange(*target, deadlines, response);
    status_ = response.Status();
    headerLines_ = response.HeaderLines();
    if (!read) return false;
    if (Redirected(status_)) {
      if (redirects == kMaxRedirects) return false;
      const std::optional<std::string_view> location = response.Header("Location");
      if (!location.has_value()) return false;
      target = ResolveLocation(*target, *location);
      if (!target.has_value()) return false;
      continue;
    }
    if (!Accepted(status_)) return false;
    body_ = response.Body();
    hasBody_ = response.HasBody();
    // A body-less reply (204, 304) still succeeds; it just offers no text.
    return true;
  }
}

}  // namespace panoravell
