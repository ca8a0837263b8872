#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace panoravell::tool {
namespace {

constexpr int kColumn = 8;

std::string Cell(double value, const char* format) {
  char text[32];
  if (std::isnan(value)) {
    std::snprintf(text, sizeof text, "%*s", kColumn, "n/a");
  } else if (std::isinf(value)) {
    std::snprintf(text, sizeof text, "%*s", kColumn, value > 0 ? "+inf" : "-inf");
  } else {
    std::snprintf(text, sizeof text, format, kColumn, value);
  }
  return text;
}

std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

std::string FormatStatsTable(const std::vector<ReportRow>& rows) {
  std::size_t label_width = 6;
  for (const ReportRow& row : rows) label_width = std::max(label_width, row.label.size());
  label_width += 2;

  std::string out;
  out += Padded("", label_width) + "  Peak L  Peak R   RMS L   RMS R    Corr     S/M\n";
  out += Padded("", label_width) + "    dBFS    dBFS    dBFS    dBFS              dB\n";
  for (const ReportRow& row : rows) {
    out += Padded(row.label, label_width);
    for (int c = 0; c < 2; ++c) out += Cell(row.stats.peak_db[c], "%*.2f");
    for (int c = 0; c < 2; ++c) out += Cell(row.stats.rms_db[c], "%*.2f");
    out += Cell(row.stats.correlation, "%+*.3f");
    out += Cell(row.stats.side_to_mid_db, "%*.2f");
    out += '\n';
  }
  return out;
}

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

}  // namespace panoravell::tool
