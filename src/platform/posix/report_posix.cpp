#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // The temporary directory is shared with other users: never follow a link
  // planted at our name, never block on a FIFO, and keep the report private.
  const int fd =
      open(path, O_NOFOLLOW | O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return false;
  }
  // A file left by an earlier run keeps its mode through O_TRUNC.
  fchmod(fd, 0600);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  close(fd);
  return true;
}

void DeleteFileQuietly(const char* path) noexcept { unlink(path); }

}  // namespace panoravell::platform
