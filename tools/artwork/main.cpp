// panoravell_artwork: draws the editor's bitmaps.
//
//   panoravell_artwork --out resources/bitmaps
//       [--contact-sheet docs/artwork-contact-sheet.png] [--mockups docs]
//   panoravell_artwork --verify resources/bitmaps
//
// Fonts are the Liberation TrueType files, loaded by path through FreeType
// (--fonts DIR, default /usr/share/fonts/truetype/liberation), with hinting
// off, so the output depends only on the font files and cairo's version.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bitmaps.h"
#include "paint.h"
#include "raster.h"
#include "sheets.h"

namespace {

// Prints the usage text to stderr and returns 2, which keeps argument errors apart from the status
// 1 used for drawing, writing and verify failures.
int usage() {
  std::fprintf(stderr,
               "usage: panoravell_artwork [--fonts DIR] [--out DIR] [--contact-sheet FILE.png]\n"
               "                          [--mockups DIR] [--verify DIR]\n");
  return 2;
}

}  // namespace

// Parses the options, loads the fonts, draws every bitmap once, then serves each requested output
// from that one set. Failures only set status to 1, so one failed output does not stop the others.
int main(int argc, char** argv) {
  std::string fonts = "/usr/share/fonts/truetype/liberation";
  std::string out_dir, sheet, mockups, verify_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every recognised option takes a value, so any argument in last position, flag or not, is a
    // usage error.
    if (i + 1 >= argc) return usage();
    if (arg == "--fonts")
      fonts = argv[++i];
    else if (arg == "--out")
      out_dir = argv[++i];
    else if (arg == "--contact-sheet")
      sheet = argv[++i];
    else if (arg == "--mockups")
      mockups = argv[++i];
    else if (arg == "--verify")
      verify_dir = argv[++i];
    else
      return usage();
  }
  // At least one of the output or verify options must be given, so --fonts alone is rejected.
  if (out_dir.empty() && sheet.empty() && mockups.empty() && verify_dir.empty()) return usage();
  // The fonts must be loaded before drawing, because the text helpers use the loaded faces. If
  // loading fails, the program exits with 1 and draws nothing.
  if (!artwork::load_fonts(fonts)) {
    std::fprintf(stderr, "panoravell_artwork: cannot load the Liberation fonts from %s\n",
                 fonts.c_str());
    return 1;
  }
  const std::map<int, artwork::Image> bitmaps = artwork::draw_all_bitmaps();
  int status = 0;
  // Problems from the check are reported, but the files are still written.
  for (const std::string& problem : artwork::check_bitmaps(bitmaps)) {
    std::fprintf(stderr, "panoravell_artwork: %s\n", problem.c_str());
    status = 1;
  }
  if (!out_dir.empty()) {
    for (const auto& [id, image] : bitmaps) {
      // Each file is named by its numeric id, so id 130 becomes out_dir/130.bmp.
      const std::string path = out_dir + "/" + std::to_string(id) + ".bmp";
      if (!artwork::write_bmp(path, image)) {
        std::fprintf(stderr, "panoravell_artwork: cannot write %s\n", path.c_str());
        status = 1;
      }
    }
  }
  if (!verify_dir.empty()) {
    for (const auto& [id, image] : bitmaps) {
      const std::string path = verify_dir + "/" + std::to_string(id) + ".bmp";
      artwork::Image stored;
      // A missing or unreadable file counts as a difference, as does any change in size or in any
      // pixel byte.
      if (!artwork::read_bmp(path, stored) || stored.width != image.width ||
          stored.height != image.height || stored.rgb != image.rgb) {
        std::fprintf(stderr, "panoravell_artwork: %s differs from a fresh drawing\n", path.c_str());
        status = 1;
      }
    }
  }
  if (!sheet.empty() && !artwork::write_contact_sheet(bitmaps, sheet)) {
    std::fprintf(stderr, "panoravell_artwork: cannot write %s\n", sheet.c_str());
    status = 1;
  }
  // Because of short-circuiting, the back mock-up is not attempted if the front one fails.
  if (!mockups.empty() &&
      (!artwork::write_front_mockup(bitmaps, mockups + "/artwork-front-mockup.png") ||
       !artwork::write_back_mockup(bitmaps, mockups + "/artwork-back-mockup.png"))) {
    std::fprintf(stderr, "panoravell_artwork: cannot write the mock-ups in %s\n", mockups.c_str());
    status = 1;
  }
  artwork::release_fonts();
  return status;
}
