// Reading and writing audio files through libsndfile. Output goes to a
// temporary file beside the destination and only replaces it on Commit(), so
// a run that fails part-way leaves nothing behind. A destination that is a
// FIFO or a device is written in place instead, and a symbolic link is
// followed to the file it names.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio_format.h"
#include "render_loop.h"

namespace panoravell::tool {

/// What the render copies from input to output besides the audio.
struct Metadata {
  /// libsndfile's string tags: SF_STR_TITLE, SF_STR_ARTIST... and their text.
  std::vector<std::pair<int, std::string>> strings;
  /// A WAV's broadcast extension chunk as libsndfile hands it over; empty
  /// when the file has none.
  std::vector<char> broadcast;
};

/// True when both paths name the same existing file (same device and inode),
/// or resolve to the same canonical path.
bool SameFile(const std::string& a, const std::string& b);

/// The sample rates a file may have: beyond them the header is taken for broken.
inline constexpr int kMinSampleRate = 1;
inline constexpr int kMaxSampleRate = 768000;

class SoundFileReader final : public FrameSource {
 public:
  /// Throws std::runtime_error when the file cannot be opened as audio or
  /// its sample rate is outside kMinSampleRate..kMaxSampleRate.
  explicit SoundFileReader(const std::string& path);
  ~SoundFileReader() override;
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  int Channels() const override { return info_.channels; }
  std::int64_t Read(float* interleaved, std::int64_t frames) override;

  int SampleRate() const { return info_.samplerate; }
  /// The frames the file holds (for a cut-off file, what is there).
  std::int64_t Frames() const { return info_.frames; }
  int Format() const { return info_.format; }
  const std::string& Path() const { return path_; }

  /// For a file whose header promises more audio than it holds, the frames
  /// it promises.
  std::optional<std::int64_t> PromisedFrames() const { return promised_frames_; }

  Metadata ReadMetadata() const;

 private:
  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  std::optional<std::int64_t> promised_frames_;
};

class SoundFileWriter final : public FrameSink {
 public:
  /// Creates the temporary file and writes the metadata that the container
  /// holds. Throws std::runtime_error.
  SoundFileWriter(const std::string& path, const OutputFormat& format, int channels,
                  int sample_rate, const Metadata& metadata = {});
  /// Removes the temporary file unless committed.
  ~SoundFileWriter() override;
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  /// Throws std::runtime_error on a short write.
  void Write(const float* interleaved, std::int64_t frames) override;
  /// Finishes the file and moves it over the destination, or copies it into
  /// a FIFO or device.
  void Commit();

  const std::string& TempPath() const { return temp_path_; }
  /// Where other files of this render belong: the folder of the temporary
  /// file, or the temporary folder for a destination written in place.
  const std::string& ScratchDirectory() const { return scratch_dir_; }
  /// The file that Commit() replaces (a symbolic link's target).
  const std::string& FinalPath() const { return final_path_; }

 private:
  void Discard();
  void CopyInto(const std::string& destination);

  std::string path_;
  std::string final_path_;
  std::string temp_path_;
  std::string scratch_dir_;
  /// The destination is not a regular file: the temporary file is anonymous
  /// and its bytes are copied into the destination at the end.
  bool in_place_ = false;
  int fd_ = -1;
  SNDFILE* file_ = nullptr;
};

}  // namespace panoravell::tool
