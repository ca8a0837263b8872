// What the exception report needs from the platform. The report's content and
// the once-per-process rule live in core/Assert.cpp.
#pragma once

#include <cstddef>

namespace panoravell::platform {

struct LocalTime {
  int year, month, day, hour, minute, second;
};

/// The per-user temporary directory, ending with a separator, into buffer.
/// Answers its length, or 0 when the platform has none that fits.
std::size_t TempDirectory(char* buffer, std::size_t size) noexcept;

/// The directory an old crash dump may have been left in, ending with a separator.
std::size_t DumpDirectory(char* buffer, std::size_t size) noexcept;

LocalTime CurrentLocalTime() noexcept;

/// Puts a new file holding the size bytes at path, in place of whatever was
/// there: an existing file is replaced, never opened and written into. Answers
/// false, having left nothing, when that cannot be done.
bool WriteReportFile(const char* path, const void* data, std::size_t size) noexcept;

/// Deletes path if it is there; the outcome is of no interest.
void DeleteFileQuietly(const char* path) noexcept;

}  // namespace panoravell::platform
