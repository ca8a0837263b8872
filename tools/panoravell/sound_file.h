// Reading and writing audio files through libsndfile. Output goes to a
// temporary file beside the destination and only replaces it on Commit(), so
// a run that fails part-way leaves nothing behind.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cli_args.h"
#include "render_loop.h"

namespace panoravell::tool {

struct OutputFormat {
  /// libsndfile's format word: major type and sample encoding.
  int sf_format = 0;
  std::string description;
};

/// 32-bit float in the requested family, or in the input's own major type when
/// none is requested; FLAC is 24-bit integer with clipping, OGG is Vorbis.
/// Throws std::runtime_error when the input's type cannot hold float.
OutputFormat ChooseOutputFormat(std::optional<FileFamily> requested, int input_sf_format);

/// The family a file name's extension suggests, if any.
std::optional<FileFamily> FamilyFromExtension(const std::string& path);

/// libsndfile's major type for a family.
int MajorFormat(FileFamily family);

/// True when both paths name the same existing file (same device and inode),
/// or resolve to the same canonical path.
bool SameFile(const std::string& a, const std::string& b);

class SoundFileReader final : public FrameSource {
 public:
  /// Throws std::runtime_error when the file cannot be opened as audio.
  explicit SoundFileReader(const std::string& path);
  ~SoundFileReader() override;
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  int Channels() const override { return info_.channels; }
  std::int64_t Read(float* interleaved, std::int64_t frames) override;

  int SampleRate() const { return info_.samplerate; }
  std::int64_t Frames() const { return info_.frames; }
  int Format() const { return info_.format; }

 private:
  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
};

class SoundFileWriter final : public FrameSink {
 public:
  /// Creates the temporary file. Throws std::runtime_error.
  SoundFileWriter(const std::string& path, const OutputFormat& format, int channels,
                  int sample_rate);
  /// Removes the temporary file unless committed.
  ~SoundFileWriter() override;
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  /// Throws std::runtime_error on a short write.
  void Write(const float* interleaved, std::int64_t frames) override;
  /// Finishes the file and moves it over the destination.
  void Commit();

  const std::string& TempPath() const { return temp_path_; }

 private:
  void Discard();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  SNDFILE* file_ = nullptr;
};

}  // namespace panoravell::tool
