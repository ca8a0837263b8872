#include "sound_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace panoravell::tool {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

/// The broadcast chunk with room for a long coding history.
using BroadcastInfo = SF_BROADCAST_INFO_VAR(16384);

/// From libsndfile's log of the header, "data : 176400 (should be 80000)":
/// the bytes of audio the header promises and those the file holds.
std::optional<std::pair<double, double>> CutOffAudioChunk(SNDFILE* file) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const bool audio_chunk = line.rfind("data ", 0) == 0 || line.rfind("SSND ", 0) == 0;
    const auto should = line.find("(should be ");
    if (!audio_chunk || should == std::string::npos) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon > should) continue;
    const double promised = std::strtod(line.c_str() + colon + 1, nullptr);
    const double held = std::strtod(line.c_str() + should + 11, nullptr);
    if (promised > held && held >= 0.0) return std::pair{promised, held};
  }
  return std::nullopt;
}

/// The temporary folder: $TMPDIR, else /tmp.
std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

/// The longest file name dir takes, in bytes.
std::size_t NameLimit(const fs::path& dir) {
  const long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
}

/// name cut to at most bytes, never inside a UTF-8 sequence.
std::string Shortened(const std::string& name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

/// Where a path leads once every symbolic link on it is followed; for a link
/// to a file not yet there, where that file would be.
fs::path Resolve(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(current, error)) return current;
    const fs::path target = fs::read_symlink(current, error);
    if (error) return current;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  throw std::runtime_error("cannot write " + path.string() + ": too many levels of links");
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::error_code error;
  const fs::path ca = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path cb = fs::weakly_canonical(b, error);
  return !error && ca == cb;
}

SoundFileReader::SoundFileReader(const std::string& path) : path_(path) {
  // libsndfile would read standard input for "-" and reports a missing file
  // obscurely; check plainly first.
  std::error_code error;
  if (!fs::exists(path, error)) throw std::runtime_error("cannot read " + path + ": no such file");
  if (fs::is_directory(path, error)) {
    throw std::runtime_error("cannot read " + path + ": it is a directory");
  }
  file_ = sf_open(path == "-" ? "./-" : path.c_str(), SFM_READ, &info_);
  if (file_ == nullptr) {
    throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
  }
  // A header's rate sizes the buffers of everything after it (2^31 Hz asks
  // the tail alone for most of a gigabyte): refuse what no audio file has.
  if (info_.samplerate < kMinSampleRate || info_.samplerate > kMaxSampleRate) {
    sf_close(file_);
    file_ = nullptr;
    throw std::runtime_error("cannot read " + path + ": its sample rate of " +
                             std::to_string(info_.samplerate) + " Hz is outside " +
                             std::to_string(kMinSampleRate) + " to " +
                             std::to_string(kMaxSampleRate) + " Hz");
  }
  if (const auto chunk = CutOffAudioChunk(file_); chunk && info_.frames > 0) {
    promised_frames_ =
        static_cast<std::int64_t>(static_cast<double>(info_.frames) * chunk->first / chunk->second);
  }
}

SoundFileReader::~SoundFileReader() {
  if (file_ != nullptr) sf_close(file_);
}

std::int64_t SoundFileReader::Read(float* interleaved, std::int64_t frames) {
  const sf_count_t n = sf_readf_float(file_, interleaved, frames);
  if (n == 0 && sf_error(file_) != SF_ERR_NO_ERROR) {
    throw std::runtime_error("cannot read " + path_ + ": " + sf_strerror(file_));
  }
  return n;
}

Metadata SoundFileReader::ReadMetadata() const {
  Metadata metadata;
  for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
    if (const char* text = sf_get_string(file_, id); text != nullptr && *text != '\0') {
      metadata.strings.emplace_back(id, text);
    }
  }
  BroadcastInfo bext{};
  if (sf_command(file_, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE) {
    const char* bytes = reinterpret_cast<const char*>(&bext);
    metadata.broadcast.assign(bytes, bytes + sizeof bext);
  }
  return metadata;
}

SoundFileWriter::SoundFileWriter(const std::string& path, const OutputFormat& format, int channels,
                                 int sample_rate, const Metadata& metadata)
    : path_(path) {
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    throw std::runtime_error("cannot write " + path + ": it is a directory");
  }
  mode_t mode = 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    // A FIFO or a device is written in place: renaming over it would replace
    // the node itself (/dev/null, when run as root).
    in_place_ = true;
    final_path_ = path;
    scratch_dir_ = TempFolder();
    std::string pattern = (fs::path(scratch_dir_) / "panoravell-XXXXXX").string();
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) throw std::runtime_error(SystemError("cannot make a temporary file in", pattern));
    unlink(pattern.c_str());
  } else {
    const fs::path target = Resolve(path);
    final_path_ = target.string();
    if (exists) {
      mode = existing.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    scratch_dir_ = dir.string();
    // Hidden and beside the target, so the final rename stays on one file
    // system; as much of the target's name as the folder's limit leaves room for.
    constexpr std::string_view kPrefix = ".";
    constexpr std::string_view kSuffix = ".XXXXXX";
    const std::size_t limit = NameLimit(dir);
    const std::size_t room =
        limit > kPrefix.size() + kSuffix.size() ? limit - kPrefix.size() - kSuffix.size() : 0;
    std::string name(kPrefix);
    name += Shortened(target.filename().string(), room);
    name += kSuffix;
    std::string pattern = (dir / name).string();
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) throw std::runtime_error(SystemError("cannot write", path));
    temp_path_ = pattern;
    // mkstemp makes the file private; give it what the file it replaces had,
    // or what a plain create would.
    fchmod(fd_, mode);
  }

  SF_INFO info{};
  info.format = format.sf_format;
  info.channels = channels;
  info.samplerate = sample_rate;
  if (!sf_format_check(&info)) {
    Discard();
    throw std::runtime_error("cannot write " + format.description + " with " +
                             std::to_string(channels) + " channels at " +
                             std::to_string(sample_rate) + " Hz");
  }
  file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) {
    const std::string reason = sf_strerror(nullptr);
    Discard();
    throw std::runtime_error("cannot write " + path + ": " + reason);
  }
  if (format.integer) {
    // Clip overs instead of letting them wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  }
  // Containers without room for a tag refuse it; the audio matters more.
  for (const auto& [id, text] : metadata.strings) sf_set_string(file_, id, text.c_str());
  const int major = format.sf_format & SF_FORMAT_TYPEMASK;
  if (!metadata.broadcast.empty() &&
      (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64)) {
    BroadcastInfo bext{};
    std::memcpy(&bext, metadata.broadcast.data(), std::min(sizeof bext, metadata.broadcast.size()));
    // libsndfile refuses a record longer than its coding history needs.
    const std::size_t history = std::strlen(bext.coding_history) + std::size_t{1};
    const std::size_t size =
        std::max(sizeof(SF_BROADCAST_INFO), offsetof(BroadcastInfo, coding_history) + history);
    sf_command(file_, SFC_SET_BROADCAST_INFO, &bext, static_cast<int>(size));
  }
}

SoundFileWriter::~SoundFileWriter() { Discard(); }

void SoundFileWriter::Discard() {
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
}

void SoundFileWriter::Write(const float* interleaved, std::int64_t frames) {
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    throw std::runtime_error("cannot write " + path_ + ": " + sf_strerror(file_));
  }
}

void SoundFileWriter::CopyInto(const std::string& destination) {
  if (lseek(fd_, 0, SEEK_SET) != 0) throw std::runtime_error(SystemError("cannot write", path_));
  const int out = open(destination.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) throw std::runtime_error(SystemError("cannot write", path_));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      close(out);
      throw std::runtime_error(SystemError("cannot write", path_));
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        close(out);
        throw std::runtime_error(SystemError("cannot write", path_));
      }
      done += w;
    }
  }
  if (close(out) != 0) throw std::runtime_error(SystemError("cannot write", path_));
}

void SoundFileWriter::Commit() {
  const int status = sf_close(file_);
  file_ = nullptr;
  if (status != 0)
    throw std::runtime_error("cannot write " + path_ + ": " + sf_error_number(status));
  if (in_place_) {
    CopyInto(final_path_);
    close(fd_);
    fd_ = -1;
    return;
  }
  const bool synced = fsync(fd_) == 0;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed) throw std::runtime_error(SystemError("cannot write", path_));
  if (rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    throw std::runtime_error(SystemError("cannot write", path_));
  }
  temp_path_.clear();
}

}  // namespace panoravell::tool
