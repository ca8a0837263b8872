// Audio files for the tool's tests, written and read back through libsndfile.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace panoravell::tool {

struct Audio {
  SF_INFO info{};
  /// Interleaved.
  std::vector<float> samples;
  std::vector<std::pair<int, std::string>> tags;

  float At(std::int64_t frame, int channel) const {
    return samples[static_cast<std::size_t>(frame * info.channels + channel)];
  }
};

/// frames of channels samples from sample(frame, channel), with tags.
inline void WriteAudio(const std::string& path, int format, int channels, int rate,
                       std::int64_t frames, const std::function<float(std::int64_t, int)>& sample,
                       const std::vector<std::pair<int, std::string>>& tags = {}) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  for (const auto& [id, text] : tags) sf_set_string(file, id, text.c_str());
  std::vector<float> data(static_cast<std::size_t>(frames * channels));
  for (std::int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c)
      data[static_cast<std::size_t>(i * channels + c)] = sample(i, c);
  }
  EXPECT_EQ(sf_writef_float(file, data.data(), frames), frames);
  sf_close(file);
}

/// A short 16-bit stereo WAV whose header claims rate, whatever libsndfile
/// would write.
inline void WriteWavClaimingRate(const std::string& path, std::uint32_t rate) {
  WriteAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 480,
             [](std::int64_t, int) { return 0.0f; });
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  char chunk[4] = {};
  file.seekg(12);
  file.read(chunk, 4);
  ASSERT_EQ(std::string(chunk, 4), "fmt ");
  // The rate and the byte rate (4 bytes a frame), little-endian.
  const std::uint32_t fields[] = {rate, rate * 4u};
  file.seekp(24);
  for (std::uint32_t field : fields) {
    for (int byte = 0; byte < 4; ++byte) file.put(static_cast<char>((field >> (8 * byte)) & 0xFF));
  }
}

inline Audio ReadAudio(const std::string& path) {
  Audio audio;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (file == nullptr) return audio;
  audio.samples.resize(static_cast<std::size_t>(audio.info.frames * audio.info.channels));
  audio.info.frames = sf_readf_float(file, audio.samples.data(), audio.info.frames);
  audio.samples.resize(static_cast<std::size_t>(audio.info.frames * audio.info.channels));
  for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
    if (const char* text = sf_get_string(file, id)) audio.tags.emplace_back(id, text);
  }
  sf_close(file);
  return audio;
}

inline float Sine(std::int64_t frame, double hertz, double rate, double amplitude) {
  return static_cast<float>(amplitude * std::sin(2.0 * 3.14159265358979323846 * hertz *
                                                 static_cast<double>(frame) / rate));
}

}  // namespace panoravell::tool
