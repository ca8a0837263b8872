// Plain-text tables for the before/after figures.
#pragma once

#include <string>
#include <vector>

#include "stereo_stats.h"

namespace panoravell::tool {

struct ReportRow {
  std::string label;
  StereoStats stats;
};

/// One header and one line per row; infinities print as -inf/+inf and
/// undefined figures as n/a.
std::string FormatStatsTable(const std::vector<ReportRow>& rows);

/// "1.50 s" style duration.
std::string FormatSeconds(double seconds);

}  // namespace panoravell::tool
