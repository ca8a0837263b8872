// The built-in demo material: four bars of a small band, mixed so that the
// stereo image has something to work on (hard-panned chord voices, a centred
// bass and kick, a partly decorrelated snare and hats moving side to side).
#pragma once

#include <vector>

namespace panoravell::tool {

struct StereoBuffer {
  double sample_rate = 0.0;
  std::vector<float> left;
  std::vector<float> right;
};

/// 6 s at 160 bpm (Am F C G), peaking at -6 dBFS. The same samples on every
/// run: the noise comes from a fixed-seed generator of our own.
StereoBuffer MakeDemoSignal(double sample_rate = 44100.0);

}  // namespace panoravell::tool
