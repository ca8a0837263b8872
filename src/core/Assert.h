// Failure containment: every operation the host or the editor can reach runs
// its body through Guarded(), which catches everything, reports it under the
// operation's name and returns normally, so no exception reaches the host.
#pragma once

#include <cstddef>

#include "platform/report.h"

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

/// The modules that name their build in the report, in the order they link
/// themselves in; each goes ahead of those before it, so the report lists
/// the last one first.
enum class BuildModule {
  Stereo = 1,
  StereoEditor,
  StereoMain,
  Assert,
  RecursiveFilter,
  FlipEditor,
  DerivedControls,
  PersistantStorage,
};

/// One module's build banner, linked into the process-wide list by its static
/// constructor. The list is ordered by module rather than by the order the
/// linker happens to run static constructors in.
class BuildRecord {
 public:
  BuildRecord(BuildModule module, const char* text) noexcept : module_(module), text_(text) {
    BuildRecord** link = &head_;
    while (*link != nullptr && (*link)->module_ > module_) link = &(*link)->next_;
    next_ = *link;
    *link = this;
  }
  BuildRecord(const BuildRecord&) = delete;
  BuildRecord& operator=(const BuildRecord&) = delete;

  static const BuildRecord* Head() noexcept { return head_; }
  const BuildRecord* Next() const noexcept { return next_; }
  const char* Text() const noexcept { return text_; }

 private:
  // Constant-initialised, so it is valid before any record's constructor runs.
  static inline constinit BuildRecord* head_ = nullptr;
  BuildModule module_;
  const char* text_;
  BuildRecord* next_ = nullptr;
};

/// Writes the report for a failure under context at the given time into out,
/// closing zero byte included, and answers its length with that byte. A text
/// too long for capacity is cut short but still ends with the zero byte.
std::size_t FormatExceptionReport(char* out, std::size_t capacity, const char* context,
                                  const platform::LocalTime& time) noexcept;

}  // namespace panoravell

/// One line in each contributing module's .cpp: its file name, compile time
/// and date, and the source's modification stamp.
#define PANORAVELL_BUILD_RECORD(module)                                                          \
  namespace {                                                                                    \
  const ::panoravell::BuildRecord gBuildRecord(::panoravell::BuildModule::module,                \
                                               #module ".cpp:\t\tcompiled" __TIME__ " " __DATE__ \
                                                       ",\tlast modified " __TIMESTAMP__);       \
  }                                                                                              \
  static_assert(true)
