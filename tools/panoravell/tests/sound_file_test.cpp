#include "sound_file.h"

#include "audio_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "temp_dir.h"
#include "test_audio.h"

namespace panoravell::tool {
namespace {

const float kStereoFrames[] = {0.5f, -0.5f, 0.25f, -0.25f, 1.5f, -1.5f};

TEST(ChooseOutputFormat, KeepsTheInputsSamplesWhereTheContainerHoldsThem) {
  struct Case {
    const char* what;
    const char* container;
    int input;
    std::optional<SampleBits> bits;
    int expected;
  };
  constexpr int kWav = SF_FORMAT_WAV;
  const Case cases[] = {
      {"16 stays 16", "wav", kWav | SF_FORMAT_PCM_16, {}, kWav | SF_FORMAT_PCM_16},
      {"24 stays 24, in flac",
       "flac",
       kWav | SF_FORMAT_PCM_24,
       {},
       SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"float into flac: 24",
       "flac",
       kWav | SF_FORMAT_FLOAT,
       {},
       SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"mp3 into wav: float",
       "wav",
       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
       {},
       kWav | SF_FORMAT_FLOAT},
      {"vorbis into aiff: float",
       ".AIF",
       SF_FORMAT_OGG | SF_FORMAT_VORBIS,
       {},
       SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
      {"anything into ogg: vorbis",
       "ogg",
       kWav | SF_FORMAT_PCM_16,
       {},
       SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"opus stays opus in ogg",
       "ogg",
       SF_FORMAT_OGG | SF_FORMAT_OPUS,
       {},
       SF_FORMAT_OGG | SF_FORMAT_OPUS},
      {"opus by name", "opus", kWav | SF_FORMAT_PCM_16, {}, SF_FORMAT_OGG | SF_FORMAT_OPUS},
      {"mp3 by name",
       "mp3",
       kWav | SF_FORMAT_PCM_24,
       {},
       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
      {"bits beat the input", "wav", kWav | SF_FORMAT_FLOAT, SampleBits::k16,
       kWav | SF_FORMAT_PCM_16},
      {"float asked for", "caf", kWav | SF_FORMAT_PCM_16, SampleBits::kFloat,
       SF_FORMAT_CAF | SF_FORMAT_FLOAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto container = ContainerNamed(c.container);
    ASSERT_TRUE(container);
    EXPECT_EQ(ChooseOutputFormat(*container, c.input, c.bits, 48000).sf_format, c.expected);
  }
  EXPECT_THROW(ChooseOutputFormat(*ContainerNamed("flac"), 0, SampleBits::kFloat, 48000),
               std::runtime_error);
  EXPECT_THROW(ChooseOutputFormat(*ContainerNamed("mp3"), 0, SampleBits::k16, 48000),
               std::runtime_error);
  EXPECT_FALSE(ContainerNamed("xyz"));
  EXPECT_FALSE(ContainerOfPath("noext"));
}

TEST(DescribeFormat, DithersOnlyTheShortWords) {
  EXPECT_EQ(DescribeFormat(SF_FORMAT_WAV | SF_FORMAT_PCM_16).dither_bits, 16);
  EXPECT_EQ(DescribeFormat(SF_FORMAT_WAV | SF_FORMAT_PCM_U8).dither_bits, 8);
  EXPECT_EQ(DescribeFormat(SF_FORMAT_WAV | SF_FORMAT_PCM_24).dither_bits, 0);
  EXPECT_TRUE(DescribeFormat(SF_FORMAT_FLAC | SF_FORMAT_PCM_24).integer);
  EXPECT_FALSE(DescribeFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT).integer);
  EXPECT_FALSE(DescribeFormat(SF_FORMAT_OGG | SF_FORMAT_VORBIS).integer);
}

TEST(SoundFileWriter, LeavesNothingUnlessCommitted) {
  TempDir dir;
  const std::string target = dir / "out.wav";
  const OutputFormat wav = DescribeFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  {
    SoundFileWriter writer(target, wav, 2, 44100);
    writer.Write(kStereoFrames, 3);
    EXPECT_EQ(dir.List().size(), 1u) << "the temporary file";
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  EXPECT_TRUE(dir.List().empty());

  std::ofstream(target) << "old contents";
  {
    SoundFileWriter writer(target, wav, 2, 44100);
    writer.Write(kStereoFrames, 3);
    writer.Commit();
  }
  EXPECT_EQ(dir.List(), std::set<std::string>{"out.wav"});
  SoundFileReader reader(target);
  EXPECT_EQ(reader.Frames(), 3);
  EXPECT_EQ(reader.Format(), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

TEST(SoundFileWriter, TakesTheLongestNamesTheFolderTakes) {
  TempDir dir;
  const OutputFormat wav = DescribeFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // 255 bytes is the limit of the usual file systems. The temporary name
  // adds 8 to the output's; in the last case a cut to fit would split the
  // two-byte character.
  const std::string cases[] = {std::string(243, 'n') + ".wav", std::string(244, 'n') + ".wav",
                               std::string(251, 'n') + ".wav",
                               std::string(246, 'n') + "\xC3\xA9.wav"};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name.size());
    SoundFileWriter writer(dir / name, wav, 2, 44100);
    writer.Write(kStereoFrames, 3);
    const std::string temp = std::filesystem::path(writer.TempPath()).filename().string();
    ASSERT_GT(temp.size(), 8u);
    EXPECT_LE(temp.size(), 255u);
    EXPECT_EQ(temp.front(), '.') << "hidden";
    const std::string part = temp.substr(1, temp.size() - 8);
    EXPECT_EQ(name.rfind(part, 0), 0u) << "named after the output";
    EXPECT_NE(part.back() & 0xC0, 0xC0) << "no character cut in two";
    writer.Commit();
    EXPECT_EQ(dir.List(), std::set<std::string>{name});
    std::filesystem::remove(dir / name);
  }
}

TEST(SoundFileReader, RefusesRatesNoAudioFileHas) {
  TempDir dir;
  const std::string path = dir / "rate.wav";
  const std::pair<std::uint32_t, bool> cases[] = {
      {1, true}, {768000, true}, {768001, false}, {2147483647, false}};
  for (const auto& [rate, taken] : cases) {
    SCOPED_TRACE(rate);
    WriteWavClaimingRate(path, rate);
    if (taken) {
      EXPECT_EQ(SoundFileReader(path).SampleRate(), static_cast<int>(rate));
      continue;
    }
    try {
      SoundFileReader reader(path);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "cannot read " + path + ": its sample rate of " +
                                               std::to_string(rate) +
                                               " Hz is outside 1 to 768000 Hz");
    }
  }
}

TEST(SoundFileWriter, FlacClipsOversInsteadOfWrapping) {
  TempDir dir;
  const std::string target = dir / "out.flac";
  {
    SoundFileWriter writer(target, DescribeFormat(SF_FORMAT_FLAC | SF_FORMAT_PCM_24), 2, 44100);
    writer.Write(kStereoFrames, 3);
    writer.Commit();
  }
  SoundFileReader reader(target);
  std::vector<float> back(6);
  ASSERT_EQ(reader.Read(back.data(), 3), 3);
  EXPECT_NEAR(back[0], 0.5f, 1e-6f);
  EXPECT_GT(back[4], 0.99f);
  EXPECT_LT(back[5], -0.99f);
}

TEST(SameFile, SeesThroughDifferentSpellings) {
  TempDir dir;
  const std::string a = dir / "a.wav";
  std::ofstream(a) << "x";
  std::ofstream(dir / "b.wav") << "x";
  std::filesystem::create_hard_link(a, dir / "hard.wav");
  std::filesystem::create_symlink(a, dir / "soft.wav");
  const std::pair<std::string, bool> cases[] = {
      {a, true},
      {(dir.path() / "." / "a.wav").string(), true},
      {dir / "hard.wav", true},
      {dir / "soft.wav", true},
      {dir / "b.wav", false},
      {dir / "new.wav", false},
  };
  for (const auto& [other, same] : cases) {
    SCOPED_TRACE(other);
    EXPECT_EQ(SameFile(a, other), same);
  }
}

}  // namespace
}  // namespace panoravell::tool
