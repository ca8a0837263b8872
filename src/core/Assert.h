// Failure containment: every operation the host or the editor can reach runs
// its body through Guarded(), which catches everything, reports it under the
// operation's name and returns normally, so no exception reaches the host.
#pragma once

namespace panoravell {

/// Records a failure caught under the given context name ("Class::operation").
/// Only the first call after the library is loaded does anything. Never throws.
void ReportException(const char* context) noexcept;

/// Runs body; an exception escaping it is reported under context and dropped.
template <typename Body>
void Guarded(const char* context, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    ReportException(context);
  }
}

}  // namespace panoravell
