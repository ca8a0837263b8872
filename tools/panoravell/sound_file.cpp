#include "sound_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace panoravell::tool {
namespace {

/// The short name libsndfile gives a major type: "WAV", "AIFF", "W64"...
std::string MajorName(int major) {
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
        info.format == major && info.name != nullptr) {
      const std::string name = info.name;
      return name.substr(0, name.find(' '));
    }
  }
  return "this type of";
}

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

int MajorFormat(FileFamily family) {
  switch (family) {
    case FileFamily::kWav: return SF_FORMAT_WAV;
    case FileFamily::kFlac: return SF_FORMAT_FLAC;
    case FileFamily::kAiff: return SF_FORMAT_AIFF;
    case FileFamily::kOgg: return SF_FORMAT_OGG;
  }
  return SF_FORMAT_WAV;
}

OutputFormat ChooseOutputFormat(std::optional<FileFamily> requested, int input_sf_format) {
  const int major = requested ? MajorFormat(*requested) : (input_sf_format & SF_FORMAT_TYPEMASK);
  if (major == SF_FORMAT_FLAC) return {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC 24-bit"};
  if (major == SF_FORMAT_OGG) return {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "OGG Vorbis"};
  OutputFormat format{major | SF_FORMAT_FLOAT, MajorName(major) + " 32-bit float"};
  SF_INFO probe{};
  probe.format = format.sf_format;
  probe.channels = 2;
  probe.samplerate = 44100;
  if (!sf_format_check(&probe)) {
    throw std::runtime_error("cannot write float " + MajorName(major) +
                             " files; choose an output with --format");
  }
  return format;
}

std::optional<FileFamily> FamilyFromExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".wav") return FileFamily::kWav;
  if (ext == ".flac") return FileFamily::kFlac;
  if (ext == ".aif" || ext == ".aiff" || ext == ".aifc") return FileFamily::kAiff;
  if (ext == ".ogg" || ext == ".oga") return FileFamily::kOgg;
  return std::nullopt;
}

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

SoundFileWriter::SoundFileWriter(const std::string& path, const OutputFormat& format, int channels,
                                 int sample_rate)
    : path_(path) {
  const fs::path target(path);
  std::error_code error;
  if (fs::is_directory(target, error)) {
    throw std::runtime_error("cannot write " + path + ": it is a directory");
  }
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Hidden and beside the target, so the final rename stays on one file system.
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string pattern = (dir / name).string();
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) throw std::runtime_error(SystemError("cannot write", path));
  temp_path_ = pattern;
  // mkstemp makes the file private; give it the permissions a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);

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
  if ((format.sf_format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT &&
      (format.sf_format & SF_FORMAT_SUBMASK) != SF_FORMAT_VORBIS) {
    // Integer output: clip overs instead of letting them wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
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

void SoundFileWriter::Commit() {
  const int status = sf_close(file_);
  file_ = nullptr;
  if (status != 0)
    throw std::runtime_error("cannot write " + path_ + ": " + sf_error_number(status));
  const bool synced = fsync(fd_) == 0;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed) throw std::runtime_error(SystemError("cannot write", path_));
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) {
    throw std::runtime_error(SystemError("cannot write", path_));
  }
  temp_path_.clear();
}

}  // namespace panoravell::tool
