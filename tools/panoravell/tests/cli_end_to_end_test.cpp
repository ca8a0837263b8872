// Runs the built tool against the built plug-in, as a user would.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "temp_dir.h"

namespace panoravell::tool {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = kRate / 2;

void WriteTone(const std::string& path, int channels) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> frames(static_cast<std::size_t>(kFrames) * channels);
  for (int i = 0; i < kFrames; ++i) {
    for (int c = 0; c < channels; ++c) {
      frames[i * channels + c] = 0.5f * static_cast<float>(std::sin(0.05 * i * (c + 1)));
    }
  }
  sf_writef_float(file, frames.data(), kFrames);
  sf_close(file);
}

class Cli : public testing::Test {
 protected:
  void SetUp() override {
    WriteTone(dir_ / "stereo.wav", 2);
    WriteTone(dir_ / "mono.wav", 1);
    WriteTone(dir_ / "three.wav", 3);
    std::ofstream(dir_ / "notes.wav") << "not audio at all";
  }

  std::vector<std::string> Render(const std::string& in, const std::string& out,
                                  std::vector<std::string> extra) const {
    std::vector<std::string> args{"render", dir_ / in, out, "--plugin", PANORAVELL_PLUGIN_PATH};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  TempDir dir_;
  TempDir scratch_;
};

TEST_F(Cli, RendersEachKindOfOutput) {
  struct Case {
    const char* what;
    const char* input;
    const char* output;
    int format;
    std::vector<std::string> extra;
  };
  constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  const Case cases[] = {
      {"stereo wav, defaults", "stereo.wav", "a.wav", kWav, {}},
      {"mono, program by name", "mono.wav", "b.wav", kWav, {"--program", "up to 11"}},
      {"odd block, a setting", "stereo.wav", "c.wav", kWav, {"--block", "333", "--set", "WIDTH=1"}},
      {"by number, block 1", "stereo.wav", "d.wav", kWav, {"--program", "8", "--block", "1"}},
      {"flac", "stereo.wav", "e.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, {"--format", "flac"}},
      {"aiff", "stereo.wav", "f.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, {"--format", "aiff"}},
      {"ogg", "stereo.wav", "g.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {"--format", "ogg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir_ / c.output;
    const Result run = RunTool(scratch_, Render(c.input, out, c.extra));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\ninput "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\noutput "), std::string::npos) << run.out;

    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.frames, kFrames);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, kRate);
    EXPECT_EQ(info.format, c.format);
  }
  EXPECT_EQ(dir_.List().size(), 4u + std::size(cases)) << "no temporary file left";
}

TEST_F(Cli, BadRunsFailWithOneLineAndWriteNothing) {
  const std::string out = dir_ / "out.wav";
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"missing input", Render("missing.wav", out, {})},
      {"input not audio", Render("notes.wav", out, {})},
      {"three channels", Render("three.wav", out, {})},
      {"unknown program", Render("stereo.wav", out, {"--program", "Up To 12"})},
      {"program out of range", Render("stereo.wav", out, {"--program", "20"})},
      {"unknown parameter", Render("stereo.wav", out, {"--set", "Wdth=0.5"})},
      {"value above 1", Render("stereo.wav", out, {"--set", "Width=1.5"})},
      {"value not a number", Render("stereo.wav", out, {"--set", "Width=abc"})},
      {"block of 0", Render("stereo.wav", out, {"--block", "0"})},
      {"block too big", Render("stereo.wav", out, {"--block", "65537"})},
      {"unknown option", Render("stereo.wav", out, {"--dry"})},
      {"output is the input", Render("stereo.wav", dir_ / "stereo.wav", {})},
      {"output is the input, spelt differently",
       Render("stereo.wav", (dir_.path() / "." / "stereo.wav").string(), {})},
      {"output directory missing", Render("stereo.wav", dir_ / "no/out.wav", {})},
      {"plug-in missing", Render("stereo.wav", out, {"--plugin", dir_ / "none.so"})},
  };
  const auto before = dir_.List();
  const std::string input = Slurp(dir_ / "stereo.wav");
  for (const auto& [what, args] : cases) {
    SCOPED_TRACE(what);
    const Result run = RunTool(scratch_, args);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.rfind("panoravell: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(dir_.List(), before);
    EXPECT_EQ(Slurp(dir_ / "stereo.wav"), input);
  }
}

TEST_F(Cli, InfoFindsThePluginAndListsWhatAHostSees) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string env;
  };
  const Case cases[] = {
      {"option over environment", {"info", "--plugin", PANORAVELL_PLUGIN_PATH}, dir_ / "none.so"},
      {"from the environment", {"info"}, PANORAVELL_PLUGIN_PATH},
      {"next to the executable", {"info"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result run = RunTool(scratch_, c.args, c.env);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* text : {"On The Perc", "Default", "Width", "Dynamics", "2 in, 2 out"}) {
      EXPECT_NE(run.out.find(text), std::string::npos) << text << " missing from\n" << run.out;
    }
  }
  EXPECT_NE(RunTool(scratch_, {"info"}, dir_ / "none.so").status, 0);
}

TEST_F(Cli, DemoRendersEveryFactoryProgram) {
  const Result run =
      RunTool(scratch_, {"demo", "--plugin", PANORAVELL_PLUGIN_PATH, "--out", dir_ / "demo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("0 On The Perc"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n8 "), std::string::npos) << run.out;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "demo")) {
    EXPECT_EQ(entry.path().extension(), ".wav");
    ++files;
  }
  EXPECT_EQ(files, 10u) << "the input and nine programs";
}

}  // namespace
}  // namespace panoravell::tool
