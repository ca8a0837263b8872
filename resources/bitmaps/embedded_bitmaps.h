// The editor's bitmaps, built into the plug-in from resources/bitmaps/*.bmp
// for platforms without Windows resources.
#pragma once

namespace panoravell::resources {

struct EmbeddedBitmap {
  int id;
  int width;
  int height;
  const unsigned char* rgb;  // width * height * 3 bytes, top-down rows, R,G,B
};

// The bitmap with this resource id, or null when there is none. The pixels
// are unpacked on first use and live until the program ends.
const EmbeddedBitmap* FindEmbeddedBitmap(int id);

}  // namespace panoravell::resources
