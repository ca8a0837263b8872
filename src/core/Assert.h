// Failure containment: every operation the host or the editor can reach runs
// its body through Guarded(), which catches everything, reports it under the
// operation's name and returns normally, so no exception reaches the host.
#pragma once

#include <cstddef>

#include "platform/report.h"
#include "support/BuildRecord.h"

namespace panoravell {

/// Records a failure caught under the given context name ("Class::operation").
/// Only the first call after the library is loaded does anything. Never throws.
void ReportException(const char* context) noexcept;

/// Deletes a crash dump an earlier run may have left; the outcome is ignored.
void RemoveDumpFile() noexcept;

#if defined(PANORAVELL_FAULT_INJECTION)
/// Test builds only: throws when a test has asked for a failure under context.
void InjectedFault(const char* context);
#define PANORAVELL_FAULT_POINT(context) ::panoravell::InjectedFault(context)
#else
#define PANORAVELL_FAULT_POINT(context) static_cast<void>(0)
#endif

/// Runs body; an exception escaping it is reported under context and dropped.
template <typename Body>
void Guarded(const char* context, Body&& body) noexcept {
  try {
    PANORAVELL_FAULT_POINT(context);
    body();
  } catch (...) {
    ReportException(context);
  }
}

/// Writes the report for a failure under context at the given time into out,
/// closing zero byte included, and answers its length with that byte. A text
/// too long for capacity is cut short but still ends with the zero byte.
std::size_t FormatExceptionReport(char* out, std::size_t capacity, const char* context,
                                  const platform::LocalTime& time) noexcept;

}  // namespace panoravell
