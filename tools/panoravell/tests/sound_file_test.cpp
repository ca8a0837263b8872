#include "sound_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "temp_dir.h"

namespace panoravell::tool {
namespace {

const float kStereoFrames[] = {0.5f, -0.5f, 0.25f, -0.25f, 1.5f, -1.5f};

TEST(ChooseOutputFormat, FollowsTheInputUnlessTold) {
  struct Case {
    const char* what;
    std::optional<FileFamily> requested;
    int input;
    int expected;
  };
  constexpr int kFloat = SF_FORMAT_FLOAT;
  constexpr int kPcm16 = SF_FORMAT_PCM_16;
  const Case cases[] = {
      {"wav stays wav, as float", {}, SF_FORMAT_WAV | kPcm16, SF_FORMAT_WAV | kFloat},
      {"aiff stays aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_AIFF | kFloat},
      {"flac cannot hold float", {}, SF_FORMAT_FLAC | kPcm16, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"ogg is vorbis", {}, SF_FORMAT_OGG | SF_FORMAT_OPUS, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"other float-capable types kept", {}, SF_FORMAT_W64 | kPcm16, SF_FORMAT_W64 | kFloat},
      {"request beats input", FileFamily::kFlac, SF_FORMAT_WAV | kFloat,
       SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"wav requested for flac", FileFamily::kWav, SF_FORMAT_FLAC | kPcm16, SF_FORMAT_WAV | kFloat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseOutputFormat(c.requested, c.input).sf_format, c.expected);
  }
  EXPECT_THROW(ChooseOutputFormat({}, SF_FORMAT_VOC | SF_FORMAT_PCM_16), std::runtime_error);
}

TEST(SoundFileWriter, LeavesNothingUnlessCommitted) {
  TempDir dir;
  const std::string target = dir / "out.wav";
  const OutputFormat wav = ChooseOutputFormat(FileFamily::kWav, 0);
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

TEST(SoundFileWriter, FlacClipsOversInsteadOfWrapping) {
  TempDir dir;
  const std::string target = dir / "out.flac";
  {
    SoundFileWriter writer(target, ChooseOutputFormat(FileFamily::kFlac, 0), 2, 44100);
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
