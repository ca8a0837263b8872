// The news markup: a list of <textline ...>text</textline> elements, each one
// line of text with its own font, style, colour and vertical step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace panoravell {

/// One line as the markup describes it.
struct MarkupLine {
  std::int32_t moveDown = 15;
  std::string text;
  std::int32_t font = 3;
  std::int32_t style = 0;
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
};

/// Reads at most maxLines lines from markup (which ends at its first NUL
/// byte, if any), stopping at the first malformed element.
std::vector<MarkupLine> ScanMarkup(std::string_view markup, int maxLines);

}  // namespace panoravell
