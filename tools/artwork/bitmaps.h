// Every bitmap of the editor, drawn at its exact size and layout.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "raster.h"

namespace artwork {

// The colours the editor treats as see-through: the front knobs use the
// first, the panel knobs the second (on the same knob strip).
inline constexpr Rgb kKnobKey{80, 82, 118};
inline constexpr Rgb kPanelKnobKey{83, 94, 126};

struct BitmapInfo {
  int id;
  int width;
  int height;
  int states;  // images stacked vertically (strips, two-state buttons)
  const char* use;
};

const std::vector<BitmapInfo>& bitmap_table();

// Draws every bitmap of the table, keyed by id.
std::map<int, Image> draw_all_bitmaps();

// Checks sizes and the see-through colours; returns a list of problems.
std::vector<std::string> check_bitmaps(const std::map<int, Image>& bitmaps);

}  // namespace artwork
