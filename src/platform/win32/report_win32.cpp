#include <windows.h>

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
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return true;
}

void DeleteFileQuietly(const char* path) noexcept { DeleteFileA(path); }

}  // namespace panoravell::platform
