// Failure containment: every operation the host or the editor can reach runs
// its body through Guarded(), which catches everything, reports it under the
// operation's name and returns normally, so no exception reaches the host.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/report.h"
#include "support/BuildRecord.h"

namespace panoravell {

/// Records a failure caught under the given context name ("Class::operation").
/// Only the first call after the library is loaded writes the report; the
/// report sink, if one is set, hears every call. Never throws.
void ReportException(const char* context) noexcept;

/// Deletes a crash dump an earlier run may have left; the outcome is ignored.
void RemoveDumpFile() noexcept;

/// Seams for tests, both null in the plug-in. A fault hook runs at the start
/// of every guarded section with its context and may throw to make that
/// section fail; a report sink hears the context of every failure caught,
/// where the report file keeps only the first of the process. Set them while
/// no guarded section runs.
using FaultHook = void (*)(const char* context);
using ReportSink = void (*)(const char* context) noexcept;
void SetFaultHook(FaultHook hook) noexcept;
void SetReportSink(ReportSink sink) noexcept;

namespace detail {
// Read on the audio thread too: one relaxed load, no lock.
extern std::atomic<FaultHook> gFaultHook;
}  // namespace detail

/// Runs body; an exception escaping it is reported under context and dropped.
template <typename Body>
void Guarded(const char* context, Body&& body) noexcept {
  try {
    if (const FaultHook hook = detail::gFaultHook.load(std::memory_order_relaxed)) hook(context);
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
