#include "core/Assert.h"

#include <atomic>

namespace panoravell {
namespace {

/// Cleared by the first report and never set again while the library is loaded.
std::atomic<bool> gReportArmed{true};

}  // namespace

void ReportException(const char* /*context*/) noexcept {
  if (!gReportArmed.exchange(false)) return;
}

}  // namespace panoravell
