// Pictures as PNG through cairo: the magnitude response of a program's
// settings, measured through the plug-in with an impulse, and the stereo
// image of files (a goniometer and the correlation over time).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "effect_session.h"

namespace panoravell::tool {

struct PlotSize {
  int width = 0;
  int height = 0;
};

/// Magnitudes in dB at log-spaced frequencies, for a centred impulse.
struct ResponseCurves {
  double sample_rate = 0.0;
  std::vector<double> frequency;
  std::vector<double> left_db;
  std::vector<double> right_db;
  /// (L+R)/2 and (L-R)/2 of the two outputs.
  std::vector<double> mid_db;
  std::vector<double> side_db;
};

/// Runs an impulse, fed to both inputs, through the effect as it is set,
/// with Dynamics at 0 so that the bands stand still, and measures the
/// outputs from 20 Hz to 20 kHz (or just below half the rate).
ResponseCurves MeasureResponse(Effect& effect, double sample_rate, int points = 1200);

/// Left and right above, mid and side below. Throws std::runtime_error when
/// the file cannot be written.
void DrawResponse(const ResponseCurves& curves, const std::string& title, const PlotSize& size,
                  const std::string& png_path);

/// One column per file (the input and its rendering): a goniometer (mono
/// stands upright, left leans left) and the L/R correlation over time below
/// it, on one scale for all. poll is called now and then and may throw.
void DrawImage(const std::vector<std::string>& files, const PlotSize& size,
               const std::string& png_path, const std::function<void()>& poll);

}  // namespace panoravell::tool
