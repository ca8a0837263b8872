// Feeds arbitrary bytes to the news markup scanner. Besides the sanitizers'
// checks, every result must be one the markup can actually hold: no more
// lines than allowed, each text a piece of the markup between ">" and its
// closing tag in markup order, fonts, styles and steps in range, and fewer
// lines allowed giving a prefix of more lines allowed. Each line written back
// in a canonical form must scan to the same line. The lines are then laid out
// as the editor lays them out, through the same cursor arithmetic, and must
// stay near the face.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Markup.h"

namespace {

using panoravell::MarkupLine;
using panoravell::ScanMarkup;

constexpr std::string_view kCloser = "</textline>";

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "markup_fuzz: %s\n", what);
    std::abort();
  }
}

// The editor's text area: the cursor starts 3 pixels below its top, one line
// (20 pixels) high and as wide as the face, and the markup's lines start one
// default step (15) above.
constexpr panoravell::CRect kFirstCursor(0, 44, 276, 64);
constexpr std::int32_t kMarkupStep = 15;
constexpr int kMaxTextLines = 10;

/// Lays the lines out as FlipEditor::ParseAndAddText does.
void CheckLayout(const std::vector<MarkupLine>& lines) {
  using panoravell::CRect;
  using panoravell::kMaxMoveDown;
  CRect cursor = panoravell::NextTextLine(kFirstCursor, -kMarkupStep);
  Check(cursor == CRect(0, 29, 276, 49), "the markup's step back");
  std::int64_t reach = kMarkupStep;
  for (const MarkupLine& line : lines) {
    const CRect previous = cursor;
    cursor = panoravell::NextTextLine(cursor, line.moveDown);
    Check(cursor.top - previous.top == line.moveDown, "a scanned step changed by the layout");
    Check(cursor.left == 0 && cursor.right == 276 && cursor.height() == 20, "a line reshaped");
    reach += kMaxMoveDown;
    Check(cursor.top >= kFirstCursor.top - reach && cursor.top <= kFirstCursor.top + reach,
          "a line further from the face than its steps allow");
  }
}

bool SameLine(const MarkupLine& a, const MarkupLine& b) {
  return a.moveDown == b.moveDown && a.text == b.text && a.font == b.font && a.style == b.style &&
         a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string Canonical(const MarkupLine& line) {
  static constexpr const char* kFonts[] = {
      "kSystemFont,",      "kNormalFontVeryBig,", "kNormalFontBig,",       "",
      "kNormalFontSmall,", "kNormalFontSmaller,", "kNormalFontVerySmall,", "kSymbolFont,"};
  std::string markup = "<textline ";
  markup += kFonts[line.font];
  if (line.style & 1) markup += "kBoldFace,";
  if (line.style & 2) markup += "kItalicFace,";
  if (line.style & 4) markup += "kUnderlineFace,";
  markup += " movedown=" + std::to_string(line.moveDown);
  markup += " color=" + std::to_string(line.red) + "," + std::to_string(line.green) + "," +
            std::to_string(line.blue);
  markup += ">" + line.text + std::string(kCloser);
  return markup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view markup = input.substr(0, input.find('\0'));

  // Allowances in increasing order, so that each result extends the last.
  static constexpr int kAllowed[] = {std::numeric_limits<int>::min(), -1, 0, 1, 3, 10,
                                     std::numeric_limits<int>::max()};
  std::vector<MarkupLine> previous;
  for (const int maxLines : kAllowed) {
    const std::vector<MarkupLine> lines = ScanMarkup(input, maxLines);
    Check(maxLines > 0 || lines.empty(), "a line with no line allowed");
    Check(maxLines <= 0 || lines.size() <= static_cast<std::size_t>(maxLines),
          "more lines than allowed");
    Check(lines.size() >= previous.size(), "more lines allowed gave fewer");
    for (std::size_t i = 0; i < previous.size(); ++i) {
      Check(SameLine(lines[i], previous[i]), "more lines allowed changed an earlier line");
    }

    std::size_t cursor = 0;
    for (const MarkupLine& line : lines) {
      Check(line.font >= 0 && line.font <= 7, "font out of range");
      Check(line.style >= 0 && line.style <= 7, "style out of range");
      Check(line.moveDown >= -panoravell::kMaxMoveDown && line.moveDown <= panoravell::kMaxMoveDown,
            "step out of range");
      Check(line.text.find(kCloser) == std::string::npos, "closing tag inside a text");
      const std::size_t at = markup.find(">" + line.text + std::string(kCloser), cursor);
      Check(at != std::string_view::npos, "text not found in markup order");
      cursor = at + 1 + line.text.size() + kCloser.size();

      const std::vector<MarkupLine> again = ScanMarkup(Canonical(line), 1);
      Check(again.size() == 1 && SameLine(again[0], line), "canonical form scans differently");
    }
    previous = lines;
    if (maxLines == kMaxTextLines) CheckLayout(lines);
  }
  return 0;
}
