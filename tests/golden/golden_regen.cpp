// Writes stereo_golden.inc: the pinned output of the golden session, computed
// on the reference. Run it only on purpose, after a deliberate change to the
// reference or the session; the test never regenerates anything.
//
//   golden_regen <path of tests/golden/stereo_golden.inc>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <vector>

#include "golden_scenario.h"

namespace {

using panoravell::golden::FloatBits;
using panoravell::golden::ScenarioOutput;

void WriteFirstValues(std::FILE* file, const ScenarioOutput& output, int channel) {
  std::fputs("{", file);
  for (int i = 0; i < 8; ++i) {
    std::fprintf(file, "%s0x%08" PRIX32 "u", i == 0 ? "" : ", ",
                 FloatBits(output[2 * i + channel]));
  }
  std::fputs("}", file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: golden_regen <output .inc>\n");
    return 2;
  }
  std::vector<ScenarioOutput> outputs;
  try {
    outputs = panoravell::golden::RunScenarioOnReference();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "golden_regen: %s\n", e.what());
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr) {
    std::fprintf(stderr, "golden_regen: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fputs(
      "// Pinned float32 output of the stereo golden session (golden_scenario.cpp),\n"
      "// computed on the reference (stereo_reference.cpp). Generated: do not edit.\n"
      "//\n"
      "// To regenerate, only after a deliberate change to the reference or the\n"
      "// session, from the repository root:\n"
      "//   cmake --build build --target golden_regen\n"
      "//   build/tests/golden/golden_regen tests/golden/stereo_golden.inc\n"
      "//\n"
      "// Per program: program, frames, 64-bit FNV-1a of the output bit patterns\n"
      "// (left and right interleaved, each little-endian), then the bit patterns\n"
      "// of the first 8 left and the first 8 right samples.\n",
      file);
  for (int program = 0; program < static_cast<int>(outputs.size()); ++program) {
    const ScenarioOutput& output = outputs[program];
    std::fprintf(file, "{%d, %d, 0x%016" PRIX64 "ull,\n ", program,
                 static_cast<int>(output.size() / 2), panoravell::golden::HashOutput(output));
    WriteFirstValues(file, output, 0);
    std::fputs(",\n ", file);
    WriteFirstValues(file, output, 1);
    std::fputs("},\n", file);
  }
  const bool written = std::fclose(file) == 0;
  if (!written) std::fprintf(stderr, "golden_regen: cannot write %s\n", argv[1]);
  return written ? 0 : 1;
}
