// Runs the built tool against the built plug-in, as a user would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "run_tool.h"
#include "temp_dir.h"
#include "test_audio.h"

namespace panoravell::tool {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kFrames = kRate / 2;
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

/// A quiet tone a semitone apart in the two channels: nothing clips, nothing
/// cancels, so a clean run prints no warning.
float Tone(std::int64_t frame, int channel) {
  return Sine(frame, channel == 0 ? 440.0 : 466.16, kRate, 0.1);
}

/// The live processes whose command line names something in dir.
int ProcessesNaming(const fs::path& dir) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process gone meanwhile, or a zombie, reads as empty.
    if (Slurp((entry.path() / "cmdline").string()).find(dir.string()) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

class Cli : public testing::Test {
 protected:
  void SetUp() override {
    WriteAudio(dir_ / "stereo.wav", kWav16, 2, kRate, kFrames, Tone);
    WriteAudio(dir_ / "mono.wav", kWav16, 1, kRate, kFrames, Tone);
    WriteAudio(dir_ / "three.wav", kWav16, 3, kRate, kFrames, Tone);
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

TEST_F(Cli, TheOutputsNameChoosesTheContainerAndTheInputTheSamples) {
  WriteAudio(dir_ / "in24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, kRate, kFrames, Tone);
  WriteAudio(dir_ / "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, kFrames, Tone);
  WriteAudio(dir_ / "in16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kRate, kFrames, Tone);
  WriteAudio(dir_ / "in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, kRate, kFrames, Tone);
  struct Case {
    const char* input;
    const char* output;
    std::vector<std::string> extra;
    int format;
  };
  const Case cases[] = {
      {"stereo.wav", "a.wav", {}, kWav16},
      {"mono.wav", "b.wav", {"--program", "up to 11", "--gain", "-6"}, kWav16},
      {"in24.wav", "c.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"stereo.wav", "d.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"float.wav", "e.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"in16.flac", "f.wav", {}, kWav16},
      {"in.mp3", "g.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"stereo.wav", "h.mp3", {}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
      {"in24.wav", "i.AIFF", {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {"stereo.wav", "j.caf", {"--bits", "float"}, SF_FORMAT_CAF | SF_FORMAT_FLOAT},
      {"float.wav", "k.w64", {"--bits", "16", "--block", "333"}, SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {"stereo.wav", "l.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"in24.wav", "m.take", {"--format", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string out = dir_ / c.output;
    std::vector<std::string> extra = c.extra;
    // Dry, so that nothing but the format is in question.
    extra.insert(extra.end(), {"--no-tail", "--set", "Width=0", "--set", "LinearWidth=100%"});
    const Result run = RunTool(scratch_, Render(c.input, out, extra));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing surprising happened";
    EXPECT_NE(run.out.find("\nSample peak (dBFS)"), std::string::npos) << run.out;

    const Audio audio = ReadAudio(out);
    EXPECT_EQ(audio.info.format, c.format);
    EXPECT_EQ(audio.info.channels, 2);
    EXPECT_EQ(audio.info.samplerate, kRate);
    const bool lossy = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS ||
                       (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III;
    // The encoders pad to their own frames.
    if (!lossy) {
      EXPECT_EQ(audio.info.frames, kFrames);
    }
  }
  EXPECT_EQ(dir_.List().size(), 8u + std::size(cases)) << "no temporary file left";
}

TEST_F(Cli, ReportsOversAndTheirCountAndNormalizes) {
  // A -3 dBFS sine, mono in both channels; the loudest program raises it past full scale.
  WriteAudio(dir_ / "loud.wav", kWav16, 2, kRate, kFrames,
             [](std::int64_t i, int) { return Sine(i, 1000, kRate, 0.708); });
  const Result over = RunTool(scratch_, Render("loud.wav", dir_ / "over.wav", {"--program", "6"}));
  ASSERT_EQ(over.status, 0) << over.err;
  EXPECT_NE(over.err.find("peaks at +"), std::string::npos) << over.err;
  EXPECT_NE(over.err.find(" samples clipped"), std::string::npos) << over.err;

  const Result normalized = RunTool(
      scratch_, Render("loud.wav", dir_ / "norm.wav", {"--program", "6", "--normalize=-1.5"}));
  ASSERT_EQ(normalized.status, 0) << normalized.err;
  EXPECT_EQ(normalized.err.find("peaks at"), std::string::npos) << normalized.err;
  const Audio audio = ReadAudio(dir_ / "norm.wav");
  float peak = 0.0f;
  for (float x : audio.samples) peak = std::max(peak, std::fabs(x));
  // Within the 16-bit rounding and its dither.
  EXPECT_NEAR(20.0 * std::log10(peak), -1.5, 0.01);
}

TEST_F(Cli, NormalizeHoldsTheRenderBesideTheOutput) {
  WriteAudio(dir_ / "long.wav", kWav16, 2, kRate, 20 * kRate, Tone);
  TempDir tmp;
  const pid_t pid =
      StartTool(scratch_, Render("long.wav", dir_ / "norm.wav", {"--normalize", "--block", "1"}),
                {{"TMPDIR", tmp.path().string()}});
  // The spool is the one file the tool holds open without a name.
  std::vector<fs::path> nameless;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (nameless.empty() && std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      const std::string target = fs::read_symlink(fd.path(), error).string();
      constexpr std::string_view kGone = " (deleted)";
      if (!error && target.ends_with(kGone)) {
        nameless.emplace_back(target.substr(0, target.size() - kGone.size()));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGTERM);
  const Result run = FinishTool(scratch_, pid);
  ASSERT_EQ(nameless.size(), 1u) << "the spool never showed";
  EXPECT_EQ(nameless[0].parent_path(), dir_.path());
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "norm.wav"));
}

TEST_F(Cli, SpecialOutputsAreWrittenInPlaceAndLinksFollowed) {
  // A FIFO stays a FIFO and gets a whole file.
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  auto received = std::async(std::launch::async, [&] { return Slurp(fifo); });
  const Result to_fifo = RunTool(scratch_, Render("stereo.wav", fifo, {"--format", "wav", "-q"}));
  // A reader still waiting (the tool failed before writing) gets its end.
  if (const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0) close(unblock);
  ASSERT_EQ(to_fifo.status, 0) << to_fifo.err;
  const std::string bytes = received.get();
  std::ofstream(dir_ / "from-fifo.wav", std::ios::binary) << bytes;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_GE(ReadAudio(dir_ / "from-fifo.wav").info.frames, kFrames);

  // A link keeps pointing at its file, which is replaced, with its temporary
  // file made beside it rather than beside the link.
  TempDir elsewhere;
  std::ofstream(elsewhere / "target.wav") << "old";
  fs::create_symlink(elsewhere / "target.wav", dir_ / "link.wav");
  const Result to_link = RunTool(scratch_, Render("stereo.wav", dir_ / "link.wav", {"-q"}));
  ASSERT_EQ(to_link.status, 0) << to_link.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
  EXPECT_EQ(ReadAudio(elsewhere / "target.wav").info.channels, 2);
  EXPECT_EQ(elsewhere.List(), std::set<std::string>{"target.wav"});
  EXPECT_EQ(to_fifo.out + to_link.out, "") << "-q prints no report";
}

TEST_F(Cli, AReadOnlyFolderRefusesTheOutputAndKeepsWhatIsThere) {
  // Root may write anywhere; the run goes as nobody then, as a user would meet it.
  std::optional<uid_t> user;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' to run as";
    user = nobody->pw_uid;
  }
  const fs::path locked = dir_.path() / "locked";
  fs::create_directory(locked);
  std::ofstream(locked / "old.wav") << "old";
  // The build folder may be closed to that user: the tool and plug-in run
  // from copies beside the files.
  fs::copy_file(PANORAVELL_TOOL_PATH, dir_ / "panoravell");
  fs::copy_file(PANORAVELL_PLUGIN_PATH, dir_ / "Panoravell.so");
  fs::permissions(dir_.path(), fs::perms(0755));
  fs::permissions(locked, fs::perms(0555));
  fs::permissions(dir_ / "stereo.wav", fs::perms(0644));
  fs::permissions(scratch_.path(), fs::perms(0777));
  for (const char* name : {"old.wav", "new.wav"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> args{"render", dir_ / "stereo.wav", (locked / name).string()};
    const Result run =
        FinishTool(scratch_, StartTool(scratch_, args, {{"PANORAVELL_PLUGIN", std::nullopt}}, user,
                                       dir_ / "panoravell"));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Slurp((locked / "old.wav").string()), "old");
  fs::permissions(locked, fs::perms(0755));
  EXPECT_EQ(fs::directory_iterator(locked)->path().filename(), "old.wav");
}

TEST_F(Cli, SignalsStopARenderCleanly) {
  // Block 1 makes a second of audio take long enough to be stopped midway.
  WriteAudio(dir_ / "long.wav", kWav16, 2, kRate, 20 * kRate, Tone);
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [signal, status] : cases) {
    SCOPED_TRACE(signal);
    std::ofstream(dir_ / "kept.wav") << "existing output";
    const auto before = dir_.List();
    const pid_t pid =
        StartTool(scratch_, Render("long.wav", dir_ / "kept.wav", {"--block", "1"}), Environment{});
    // The temporary file shows that the render is under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dir_.List().size() == before.size() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(dir_.List().size(), before.size()) << "the render never started";
    kill(pid, signal);
    const Result run = FinishTool(scratch_, pid);
    EXPECT_EQ(run.status, status) << run.err;
    EXPECT_EQ(run.err, "panoravell: interrupted\n");
    EXPECT_EQ(dir_.List(), before) << "no temporary file left";
    EXPECT_EQ(Slurp(dir_ / "kept.wav"), "existing output");
  }
}

TEST_F(Cli, ABatchTakesItsRendersWithIt) {
  // Long enough at block 1 to be stopped midway.
  WriteAudio(dir_ / "long1.wav", kWav16, 2, kRate, 20 * kRate, Tone);
  fs::copy_file(dir_ / "long1.wav", dir_ / "long2.wav");
  // Passed on to the renders, or, when the batch cannot, its death ends them;
  // -1: killed, no status of its own.
  const std::pair<int, int> cases[] = {{SIGHUP, 129}, {SIGTERM, 143}, {SIGKILL, -1}};
  for (const auto& [signal, status] : cases) {
    SCOPED_TRACE(signal);
    TempDir out;
    const pid_t pid =
        StartTool(scratch_,
                  {"render", "--out-dir", out.path().string(), "--jobs", "2", dir_ / "long1.wav",
                   dir_ / "long2.wav", "--block", "1", "--plugin", PANORAVELL_PLUGIN_PATH},
                  Environment{});
    // Both temporary files show both renders under way.
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out.List().size() < 2 && std::chrono::steady_clock::now() < started) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(out.List().size(), 2u) << "the renders never started";
    ASSERT_EQ(ProcessesNaming(out.path()), 3) << "the batch and its two renders";
    kill(pid, signal);
    const Result run = FinishTool(scratch_, pid);
    EXPECT_EQ(run.status, status) << run.err;
    const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ProcessesNaming(out.path()) > 0 && std::chrono::steady_clock::now() < ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ProcessesNaming(out.path()), 0) << "no render left running";
    EXPECT_EQ(out.List(), std::set<std::string>{}) << "no temporary file, no output";
  }
}

TEST_F(Cli, TheTailOfADelayedImpulseComesOutWhole) {
  // An impulse 10 frames before the end; the right channel lags by 1024.
  constexpr int kLength = 4000;
  auto impulse = [](std::int64_t i, int) { return i == kLength - 10 ? 0.5f : 0.0f; };
  constexpr int kFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  WriteAudio(dir_ / "impulse.wav", kFloat, 2, kRate, kLength, impulse);
  // The same with two seconds of silence after it: what the whole tail is.
  WriteAudio(dir_ / "padded.wav", kFloat, 2, kRate, kLength + 2 * kRate, impulse);
  const std::vector<std::string> shift{"--set", "Shift=1024smp"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), shift.begin(), shift.end());
    return more;
  };
  ASSERT_EQ(RunTool(scratch_, Render("impulse.wav", dir_ / "tail.wav", with({}))).status, 0);
  ASSERT_EQ(RunTool(scratch_, Render("impulse.wav", dir_ / "cut.wav", with({"--no-tail"}))).status,
            0);
  ASSERT_EQ(RunTool(scratch_, Render("padded.wav", dir_ / "whole.wav", with({"--no-tail"}))).status,
            0);
  const Audio tail = ReadAudio(dir_ / "tail.wav");
  const Audio cut = ReadAudio(dir_ / "cut.wav");
  const Audio whole = ReadAudio(dir_ / "whole.wav");

  EXPECT_EQ(cut.info.frames, kLength);
  ASSERT_GT(tail.info.frames, kLength + 1014) << "the delayed impulse is past the input's end";
  ASSERT_LT(tail.info.frames, whole.info.frames);
  for (std::int64_t i = 0; i < tail.info.frames * 2; ++i) {
    ASSERT_EQ(tail.samples[i], whole.samples[i]) << "sample " << i;
  }
  EXPECT_NE(tail.At(kLength + 1014, 1), 0.0f);
  float rest = 0.0f;
  for (std::size_t i = tail.samples.size(); i < whole.samples.size(); ++i) {
    rest = std::max(rest, std::fabs(whole.samples[i]));
  }
  EXPECT_LT(rest, 1e-6f) << "only what lies below -120 dBFS is left off";
}

TEST_F(Cli, TagsAndTheBroadcastChunkComeAlong) {
  const std::vector<std::pair<int, std::string>> tags = {{SF_STR_TITLE, "Night Drive"},
                                                         {SF_STR_ARTIST, "Vorel"},
                                                         {SF_STR_COMMENT, "take 3"},
                                                         {SF_STR_DATE, "2024-05-01"}};
  WriteAudio(dir_ / "tagged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kRate, kFrames, Tone,
             tags);
  {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = kWav16;
    SNDFILE* file = sf_open((dir_ / "tagged.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    for (const auto& [id, text] : tags) sf_set_string(file, id, text.c_str());
    SF_BROADCAST_INFO bext{};
    std::snprintf(bext.description, sizeof bext.description, "Scene 12");
    std::snprintf(bext.originator, sizeof bext.originator, "Field recorder");
    bext.time_reference_low = 123456;
    const std::string history = "A=PCM,F=48000,W=16,M=stereo\r\n";
    std::snprintf(bext.coding_history, sizeof bext.coding_history, "%s", history.c_str());
    bext.coding_history_size = static_cast<std::uint32_t>(history.size());
    ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    std::vector<float> frames(2 * 1000, 0.0f);
    sf_writef_float(file, frames.data(), 1000);
    sf_close(file);
  }
  for (const char* name : {"tagged.flac", "tagged.wav"}) {
    SCOPED_TRACE(name);
    const std::string out = dir_ / (std::string("out-") + name);
    ASSERT_EQ(RunTool(scratch_, Render(name, out, {"-q"})).status, 0);
    const Audio audio = ReadAudio(out);
    for (const auto& tag : tags) {
      EXPECT_NE(std::find(audio.tags.begin(), audio.tags.end(), tag), audio.tags.end())
          << tag.second;
    }
  }
  SF_INFO info{};
  SNDFILE* file = sf_open((dir_ / "out-tagged.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  SF_BROADCAST_INFO bext{};
  ASSERT_EQ(sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
  sf_close(file);
  EXPECT_STREQ(bext.description, "Scene 12");
  EXPECT_STREQ(bext.originator, "Field recorder");
  EXPECT_EQ(bext.time_reference_low, 123456u);
  EXPECT_EQ(std::string(bext.coding_history).rfind("A=PCM,F=48000,W=16,M=stereo", 0), 0u);
}

TEST_F(Cli, ACutOffWavIsNamedAndWhatIsThereRendered) {
  const std::string path = dir_ / "stereo.wav";
  const auto size = fs::file_size(path);
  fs::resize_file(path, size - 4 * 6000);  // 6000 frames of 16-bit stereo gone
  const Result run =
      RunTool(scratch_, Render("stereo.wav", dir_ / "out.wav",
                               {"--no-tail", "--set", "Width=0", "--set", "LinearWidth=100%"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.rfind("panoravell: warning: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(ReadAudio(dir_ / "out.wav").info.frames, kFrames - 6000);
}

TEST_F(Cli, EveryCommandRefusesAnAbsurdSampleRate) {
  const std::string absurd = dir_ / "absurd.wav";
  WriteWavClaimingRate(absurd, 2147483647);
  const std::string refusal = "panoravell: cannot read " + absurd +
                              ": its sample rate of 2147483647 Hz is outside 1 to 768000 Hz\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"render", Render("absurd.wav", dir_ / "out.wav", {})},
      {"analyze", {"analyze", absurd}},
      {"plot image", {"plot", "image", absurd, dir_ / "out.png"}},
      {"batch", {"render", "--out-dir", dir_ / "out", absurd, "--plugin", PANORAVELL_PLUGIN_PATH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result run = RunTool(scratch_, c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.substr(0, refusal.size()), refusal);
    EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "out")) << "the batch wrote nothing";
}

TEST_F(Cli, BadRunsFailWithOneLineAndWriteNothing) {
  const std::string out = dir_ / "out.wav";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    /// Words the message must hold, where the case has them.
    const char* says = "";
  };
  const Case cases[] = {
      {"missing input", Render("missing.wav", out, {}), 1},
      {"input not audio", Render("notes.wav", out, {}), 1},
      {"three channels", Render("three.wav", out, {}), 1},
      {"unknown program", Render("stereo.wav", out, {"--program", "Up To 12"}), 1},
      {"program out of range", Render("stereo.wav", out, {"--program", "20"}), 1},
      {"unknown parameter", Render("stereo.wav", out, {"--set", "Wdth=0.5"}), 1},
      {"shift too long at this rate", Render("stereo.wav", out, {"--set", "Shift=30ms"}), 1},
      {"value above 1", Render("stereo.wav", out, {"--set", "Width=1.5"}), 2},
      {"value not a number", Render("stereo.wav", out, {"--set", "Width=abc"}), 2},
      {"block of 0", Render("stereo.wav", out, {"--block", "0"}), 2},
      {"unknown option", Render("stereo.wav", out, {"--dry"}), 2},
      {"unknown format", Render("stereo.wav", out, {"--format", "xyz"}), 2},
      {"bits a container cannot hold", Render("stereo.wav", dir_ / "o.flac", {"--bits", "float"}),
       1},
      {"output is the input", Render("stereo.wav", dir_ / "stereo.wav", {}), 1},
      {"output is the input, spelt differently",
       Render("stereo.wav", (dir_.path() / "." / "stereo.wav").string(), {}), 1},
      {"output directory missing", Render("stereo.wav", dir_ / "no/out.wav", {}), 1},
      {"output is a directory", Render("stereo.wav", dir_.path().string(), {}), 1},
      {"plug-in missing", {"render", dir_ / "stereo.wav", out, "--plugin", dir_ / "none.so"}, 1},
      {"plug-in that cannot make its effect",
       {"render", dir_ / "stereo.wav", out, "--plugin", PANORAVELL_REFUSING_PLUGIN_PATH},
       1,
       "could not be created"},
  };
  const auto before = dir_.List();
  const std::string input = Slurp(dir_ / "stereo.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result run = RunTool(scratch_, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.rfind("panoravell: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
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

  // Program 1 "Pads Only": Shift 0.67844 is 694 samples, 14.46 ms at 48 kHz.
  const Result units = RunTool(scratch_, {"info", "--program", "1", "--rate", "48000"});
  ASSERT_EQ(units.status, 0) << units.err;
  for (const char* text : {"694 smp = 14.46 ms", "7 stages", "on\n", "100 %"}) {
    EXPECT_NE(units.out.find(text), std::string::npos) << text << " missing from\n" << units.out;
  }
  const Result version = RunTool(scratch_, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("panoravell ", 0), 0u) << version.out;
}

TEST_F(Cli, AnInstalledToolFindsTheInstalledPlugin) {
  // The layout of cmake --install and the packages: bin/panoravell and
  // lib/vst/Panoravell.so under one prefix.
  struct Case {
    const char* what;
    bool beside;
    bool installed;
    std::string loaded;
  };
  const fs::path prefix = dir_ / "prefix";
  const Case cases[] = {
      {"installed", false, true, (prefix / "lib/vst/Panoravell.so").string()},
      {"one beside the tool goes first", true, true, (prefix / "bin/Panoravell.so").string()},
      {"neither: the error names the one beside", false, false,
       (prefix / "bin/Panoravell.so").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(prefix);
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib/vst");
    fs::copy_file(PANORAVELL_TOOL_PATH, prefix / "bin/panoravell");
    if (c.beside) fs::copy_file(PANORAVELL_PLUGIN_PATH, prefix / "bin/Panoravell.so");
    if (c.installed) fs::copy_file(PANORAVELL_PLUGIN_PATH, prefix / "lib/vst/Panoravell.so");
    const Result run =
        FinishTool(scratch_, StartTool(scratch_, {"info"}, {{"PANORAVELL_PLUGIN", std::nullopt}},
                                       std::nullopt, (prefix / "bin/panoravell").string()));
    if (c.beside || c.installed) {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out.rfind("Plug-in     " + c.loaded + "\n", 0), 0u) << run.out;
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.loaded), std::string::npos) << run.err;
    }
  }
}

TEST_F(Cli, DemoRendersEveryFactoryProgram) {
  const Result run =
      RunTool(scratch_, {"demo", "--plugin", PANORAVELL_PLUGIN_PATH, "--out", dir_ / "demo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("0 On The Perc"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n8 "), std::string::npos) << run.out;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "demo")) {
    EXPECT_EQ(entry.path().extension(), ".wav");
    ++files;
  }
  EXPECT_EQ(files, 10u) << "the input and nine programs";
}

}  // namespace
}  // namespace panoravell::tool
