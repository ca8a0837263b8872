// The news markup: a list of <textline ...>text</textline> elements, each one
// line of text with its own font, style, colour and vertical step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace panoravell {

/// The furthest one line may move the text cursor, down or up. It is more
/// than a face is tall, so a layout whose lines are on the face never meets
/// it; and ten lines stay within a few thousand pixels of where they start,
/// far from anything the geometry could overflow.
inline constexpr std::int32_t kMaxMoveDown = 256;

/// One line as the markup describes it.
struct MarkupLine {
  std::int32_t moveDown = 15;  // pixels to move the text cursor down before the line
  std::string text;            // the bytes between ">" and "</textline>", unchanged
  std::int32_t font = 3;       // kSystemFont (0) .. kSymbolFont (7); kNormalFont by default
  std::int32_t style = 0;      // kBoldFace (1) | kItalicFace (2) | kUnderlineFace (4)
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
};

/// Reads at most maxLines lines from markup (which ends at its first NUL
/// byte, if any), stopping at the first malformed element: one without a
/// closing tag, with nothing before its closing tag, not starting with
/// "<textline", or without ">". The lines read before a stop are returned.
/// maxLines <= 0 gives no line.
///
/// Integers after "movedown=" and "color=" are read like strtol with a 32-bit
/// long: optional white space, optional sign, decimal digits; no digits give 0
/// and values beyond the 32-bit range are clamped to it. A move-down is then
/// clamped to -kMaxMoveDown..kMaxMoveDown. A colour component keeps the low 8
/// bits of its (clamped) integer, so 300 gives 44 and -1 gives 255.
///
/// Never throws except for a failed allocation; time is linear in the size
/// of the markup.
std::vector<MarkupLine> ScanMarkup(std::string_view markup, int maxLines);

/// Where the text cursor goes for the next line: moved down by moveDown,
/// clamped to -kMaxMoveDown..kMaxMoveDown (negative moves up).
CRect NextTextLine(const CRect& cursor, std::int32_t moveDown);

}  // namespace panoravell
