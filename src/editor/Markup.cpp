#include "editor/Markup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace panoravell {
namespace {

constexpr std::string_view kSeparators = " \t\r\n";
constexpr std::string_view kOpener = "<textline";
constexpr std::string_view kCloser = "</textline>";

// Font names in the order they are tested: the index is the position, and
// the last one found wins.
constexpr std::string_view kFontNames[] = {
    "kSystemFont,",      "kNormalFontVeryBig,", "kNormalFontBig,",       "kNormalFont,",
    "kNormalFontSmall,", "kNormalFontSmaller,", "kNormalFontVerySmall,", "kSymbolFont,",
};

struct StyleName {
  std::string_view name;
  std::int32_t bit;
};
constexpr StyleName kStyleNames[] = {
    {"kBoldFace,", 1},
    {"kItalicFace,", 2},
    {"kUnderlineFace,", 4},
};

std::string_view TrimLeft(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kSeparators);
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view TrimRight(std::string_view s) {
  const std::size_t last = s.find_last_not_of(kSeparators);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtol's reading with a 32-bit long: the result saturates at the ends of
// the 32-bit range however many digits follow.
std::int32_t ReadInteger(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // The magnitude stops growing at 2^31, just past the largest one we keep.
  constexpr std::int64_t kCap = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (s[i] - '0');
    if (magnitude > kCap) magnitude = kCap;
  }
  if (negative) return static_cast<std::int32_t>(-magnitude);  // -2^31 at the least
  return magnitude > std::numeric_limits<std::int32_t>::max()
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(magnitude);
}

std::uint8_t LowByte(std::int32_t value) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Reads font, style, step and colour from the attribute part (everything
// after "<textline" up to and including the first ">").
void ReadAttributes(std::string_view attributes, MarkupLine& line) {
  for (std::size_t index = 0; index < std::size(kFontNames); ++index) {
    if (Contains(attributes, kFontNames[index])) line.font = static_cast<std::int32_t>(index);
  }
  for (const StyleName& style : kStyleNames) {
    if (Contains(attributes, style.name)) line.style |= style.bit;
  }

  constexpr std::string_view kMoveDown = "movedown=";
  if (const std::size_t at = attributes.find(kMoveDown); at != std::string_view::npos) {
    line.moveDown = std::clamp(ReadInteger(attributes.substr(at + kMoveDown.size())), -kMaxMoveDown,
                               kMaxMoveDown);
  }

  constexpr std::string_view kColor = "color=";
  if (const std::size_t at = attributes.find(kColor); at != std::string_view::npos) {
    // Up to three values; a missing one repeats the last one read. The comma
    // may belong to a later attribute: the search runs to the end of the part.
    std::string_view values = attributes.substr(at + kColor.size());
    std::uint8_t* const components[] = {&line.red, &line.green, &line.blue};
    for (std::size_t i = 0; i < std::size(components); ++i) {
      if (i > 0) {
        if (const std::size_t comma = values.find(','); comma != std::string_view::npos) {
          values.remove_prefix(comma + 1);
        }
      }
      *components[i] = LowByte(ReadInteger(values));
    }
  }
}

}  // namespace

std::vector<MarkupLine> ScanMarkup(std::string_view markup, int maxLines) {
  std::vector<MarkupLine> lines;
  if (maxLines <= 0) return lines;

  if (const std::size_t nul = markup.find('\0'); nul != std::string_view::npos) {
    markup = markup.substr(0, nul);
  }
  std::string_view rest = TrimRight(TrimLeft(markup));

  while (!rest.empty()) {
    std::string_view element = TrimLeft(rest);
    const std::size_t close = element.find(kCloser);
    if (close == std::string_view::npos) break;
    rest = element.substr(close + kCloser.size());
    element = element.substr(0, close);
    if (element.empty()) break;
    if (!element.starts_with(kOpener)) break;
    const std::size_t gt = element.find('>', kOpener.size());
    if (gt == std::string_view::npos) break;

    MarkupLine& line = lines.emplace_back();
    ReadAttributes(element.substr(kOpener.size(), gt + 1 - kOpener.size()), line);
    line.text = std::string(element.substr(gt + 1));
    if (lines.size() >= static_cast<std::size_t>(maxLines)) break;
  }
  return lines;
}

CRect NextTextLine(const CRect& cursor, std::int32_t moveDown) {
  CRect next = cursor;
  return next.offset(0, std::clamp(moveDown, -kMaxMoveDown, kMaxMoveDown));
}

}  // namespace panoravell
