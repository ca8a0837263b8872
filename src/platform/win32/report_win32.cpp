#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/report.h"

namespace panoravell::platform {

std::size_t TempDirectory(char* buffer, std::size_t size) noexcept {
  const DWORD length = GetTempPathA(static_cast<DWORD>(size), buffer);
  // A longer path is not written at all: GetTempPathA answers the size it needs.
  return length < size ? length : 0;
}

std::size_t DumpDirectory(char* buffer, std::size_t size) noexcept {
  static constexpr char kRoot[] = "C:/";
  if (size < sizeof kRoot) return 0;
  std::memcpy(buffer, kRoot, sizeof kRoot);
  return sizeof kRoot - 1;
}

LocalTime CurrentLocalTime() noexcept {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool WriteReportFile(const char* path, const void* data, std::size_t size) noexcept {
  // Never written into an existing file, which may be a link to another:
  // the report goes into a file made new under a name of its own beside it,
  // then takes the report's name.
  char temp[MAX_PATH + 1024];
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    const int length = std::snprintf(temp, sizeof temp, "%s.%lu-%u.tmp", path,
                                     static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof temp) return false;
    file = CreateFileA(temp, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool complete =
      WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) != 0 && written == size;
  const bool closed = CloseHandle(file) != 0;
  if (!complete || !closed || !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temp);
    return false;
  }
  return true;
}

void DeleteFileQuietly(const char* path) noexcept { DeleteFileA(path); }

}  // namespace panoravell::platform
