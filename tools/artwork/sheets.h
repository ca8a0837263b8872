// The contact sheet and the face mock-ups built from the finished bitmaps.
#pragma once

#include <map>
#include <string>

#include "raster.h"

namespace artwork {

bool write_contact_sheet(const std::map<int, Image>& bitmaps, const std::string& path);
bool write_front_mockup(const std::map<int, Image>& bitmaps, const std::string& path);
bool write_back_mockup(const std::map<int, Image>& bitmaps, const std::string& path);

}  // namespace artwork
