#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/report.h"

namespace panoravell::platform {

std::size_t TempDirectory(char* buffer, std::size_t size) noexcept {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || directory[0] == 0) directory = "/tmp";
  std::size_t length = std::strlen(directory);
  const bool needsSeparator = directory[length - 1] != '/';
  if (length + (needsSeparator ? 1 : 0) + 1 > size) {
    directory = "/tmp";
    length = 4;
    if (size < 6) return 0;
  }
  std::memcpy(buffer, directory, length);
  if (directory[length - 1] != '/') buffer[length++] = '/';
  buffer[length] = 0;
  return length;
}

std::size_t DumpDirectory(char* buffer, std::size_t size) noexcept {
  return TempDirectory(buffer, size);
}

LocalTime CurrentLocalTime() noexcept {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {1970, 1, 1, 0, 0, 0};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool WriteReportFile(const char* path, const void* data, std::size_t size) noexcept {
  // The temporary directory is shared with other users, who may plant a
  // link, hard or symbolic, a FIFO or anything else at our name. The report
  // goes into a file made new, private and of our own beside it, and is
  // renamed over the name: that replaces whatever was there without ever
  // opening it.
  char temp[PATH_MAX];
  const char* slash = std::strrchr(path, '/');
  const int directory = slash != nullptr ? static_cast<int>(slash - path + 1) : 0;
  const int length =
      std::snprintf(temp, sizeof temp, "%.*s.%s.XXXXXX", directory, path, path + directory);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof temp) return false;
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  const bool closed = close(fd) == 0;
  if (size > 0 || !closed || rename(temp, path) != 0) {
    unlink(temp);
    return false;
  }
  return true;
}

void DeleteFileQuietly(const char* path) noexcept { unlink(path); }

}  // namespace panoravell::platform
