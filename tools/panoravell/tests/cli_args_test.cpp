#include "cli_args.h"
#include "units.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace panoravell::tool {
namespace {

using Args = std::vector<std::string>;

Args Render(Args extra) {
  Args args{"render", "in.wav", "out.wav"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

struct BadCase {
  const char* what;
  Args args;
  /// Part of the message that must name the problem.
  const char* message;
};

TEST(ParseArgs, RejectsMistakesWithAPointedMessage) {
  const BadCase cases[] = {
      {"nothing", {}, "no command"},
      {"unknown command", {"mix"}, "unknown command 'mix'"},
      {"render without output", {"render", "in.wav"}, "input and an output"},
      {"extra operand", Render({"more.wav"}), "unexpected argument 'more.wav'"},
      {"second pair without --set", Render({"--set", "Width=1", "Shift=0"}), "--set once"},
      {"unknown option", Render({"--wet", "1"}), "unknown option --wet"},
      {"single-dash option", Render({"-b", "64"}), "unknown option -b"},
      {"option missing its value", Render({"--block"}), "--block needs a value"},
      {"empty value after =", Render({"--plugin="}), "--plugin needs a value"},
      {"block of 0", Render({"--block", "0"}), "block size"},
      {"block above 65536", Render({"--block", "65537"}), "block size"},
      {"block with a suffix", Render({"--block", "512k"}), "block size"},
      {"negative block", Render({"--block=-1"}), "block size"},
      {"value above 1", Render({"--set", "Width=1.5"}), "within 0..1"},
      {"negative value", Render({"--set", "Width=-0.1"}), "within 0..1"},
      {"infinite value", Render({"--set", "Width=inf"}), "within 0..1"},
      {"word for a value", Render({"--set", "Width=wide"}), "not a number"},
      {"nan for a value", Render({"--set", "Width=nan"}), "not a number"},
      {"trailing junk", Render({"--set", "Width=0.5x"}), "not a number"},
      {"empty value", Render({"--set", "Width="}), "not a number"},
      {"setting without name", Render({"--set", "=0.5"}), "NAME=VALUE"},
      {"setting without value", Render({"--set", "Width"}), "NAME=VALUE"},
      {"bits not a size", Render({"--bits", "20"}), "--bits takes 16, 24, 32 or float"},
      {"gain and normalize", Render({"--gain", "3", "--normalize"}), "not both"},
      {"normalize above full scale", Render({"--normalize=1"}), "--normalize takes decibels"},
      {"gain not a number", Render({"--gain", "loud"}), "--gain takes decibels"},
      {"flag with a value", Render({"--no-tail=1"}), "--no-tail takes no value"},
      {"jobs without a batch", Render({"--jobs", "2"}), "--jobs applies to a batch"},
      {"batch without inputs", {"render", "--out-dir", "d"}, "at least one input"},
      {"analyze without files", {"analyze"}, "at least one file"},
      {"plot without a kind", {"plot", "x.png"}, "'response' or 'image', not 'x.png'"},
      {"plot image without a PNG", {"plot", "image", "a.wav"}, "and the PNG"},
      {"plot image with four files", {"plot", "image", "a", "b", "c", "d"}, "unexpected argument"},
      {"render option on plot image",
       {"plot", "image", "a", "p.png", "--rate", "8000"},
       "--rate does not apply to plot image"},
      {"size without an x", {"plot", "response", "p.png", "--size", "800"}, "WIDTHxHEIGHT"},
      {"unit on a unitless number", Render({"--set", "Width=5smp"}), "Width takes no value in smp"},
      {"percent beyond the scale", Render({"--set", "Width=101%"}), "within 0..100 %"},
      {"linear width to 200 %", Render({"--set", "LinearWidth=201%"}), "within 0..200 %"},
      {"shift past the line", Render({"--set", "Shift=1025smp"}), "whole samples"},
      {"shift between samples", Render({"--set", "Shift=2.5smp"}), "whole samples"},
      {"stages out of range", Render({"--set", "Resolution=11stages"}), "1..10 stages"},
      {"on for a knob", Render({"--set", "Width=on"}), "Width is not a switch"},
      {"unknown unit", Render({"--set", "Shift=3furlongs"}), "not a number"},
      {"program given twice", Render({"--program", "1", "--program", "2"}), "more than once"},
      {"render option on info", {"info", "--block", "64"}, "--block does not apply to info"},
      {"demo option on render", Render({"--out", "dir"}), "--out does not apply to render"},
      {"operand for demo", {"demo", "x.wav"}, "unexpected argument 'x.wav'"},
      {"operand for editor", {"editor", "shots"}, "unexpected argument 'shots'"},
      {"screenshot without a folder", {"editor", "--screenshot"}, "--screenshot needs a value"},
      {"editor option on demo", {"demo", "--screenshot", "d"}, "--screenshot does not apply"},
      {"demo option on editor", {"editor", "--out", "d"}, "--out does not apply to editor"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseArgs(c.args);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(ParseArgs, ReadsAFullRenderLine) {
  const Options o = ParseArgs(
      {"--plugin",      "fx.so",  "render",     "in.wav",         "out.wav",    "--program",
       "Up To 11",      "--set",  "width=0.25", "--set=Invert=1", "--block=64", "--format",
       "FLAC",          "--bits", "24",         "--gain",         "-3.5",       "--no-tail",
       "--no-analysis", "--json", "-q"});
  EXPECT_EQ(o.command, Command::kRender);
  EXPECT_EQ(o.input, "in.wav");
  EXPECT_EQ(o.output, "out.wav");
  EXPECT_EQ(o.program, "Up To 11");
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[0].name, "width");
  EXPECT_FLOAT_EQ(o.settings[0].value, 0.25f);
  EXPECT_EQ(o.settings[1].name, "Invert");
  EXPECT_FLOAT_EQ(o.settings[1].value, 1.0f);
  EXPECT_EQ(o.block_size, 64);
  EXPECT_EQ(o.format, "FLAC");
  EXPECT_EQ(o.bits, SampleBits::k24);
  EXPECT_DOUBLE_EQ(o.gain_db, -3.5);
  EXPECT_FALSE(o.tail);
  EXPECT_FALSE(o.analysis);
  EXPECT_TRUE(o.json);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.plugin_path, "fx.so");
}

TEST(ParseArgs, DefaultsAndOtherForms) {
  const Options plain = ParseArgs({"render", "a.wav", "b.wav"});
  EXPECT_EQ(plain.block_size, 512);
  EXPECT_FALSE(plain.program);
  EXPECT_FALSE(plain.format);
  EXPECT_TRUE(plain.plugin_path.empty());

  const Options dashed = ParseArgs({"render", "--", "-in.wav", "--out.wav"});
  EXPECT_EQ(dashed.input, "-in.wav");
  EXPECT_EQ(dashed.output, "--out.wav");

  // Help wins even over a line that is otherwise wrong.
  EXPECT_EQ(ParseArgs({"render", "--bogus", "--help"}).command, Command::kHelp);
  EXPECT_EQ(ParseArgs({"-h"}).command, Command::kHelp);
  EXPECT_EQ(ParseArgs({"demo", "--out", "dir"}).demo_dir, "dir");
  EXPECT_EQ(ParseArgs({"render", "--version", "--bogus"}).command, Command::kVersion);
  EXPECT_EQ(ParseArgs({"render", "a", "b", "--normalize"}).normalize_dbfs, -1.0);
  EXPECT_EQ(ParseArgs({"render", "a", "b", "--normalize=-0.3"}).normalize_dbfs, -0.3);
  EXPECT_TRUE(plain.tail);
  EXPECT_TRUE(plain.analysis);

  const Options batch =
      ParseArgs({"render", "--out-dir", "o", "a.wav", "b.flac", "--jobs", "3", "--set", "W=1"});
  EXPECT_EQ(batch.files, (std::vector<std::string>{"a.wav", "b.flac"}));
  EXPECT_EQ(batch.jobs, 3);
  EXPECT_EQ(batch.forwarded, (std::vector<std::string>{"--set", "W=1"}))
      << "the batch's own options stay with it";

  const Options image =
      ParseArgs({"plot", "image", "in.wav", "out.wav", "p.png", "--size=640x480"});
  EXPECT_EQ(image.plot, PlotKind::kImage);
  EXPECT_EQ(image.files, (std::vector<std::string>{"in.wav", "out.wav"}));
  EXPECT_EQ(image.output, "p.png");
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);

  const Options editor = ParseArgs({"editor", "--plugin=fx.so"});
  EXPECT_EQ(editor.command, Command::kEditor);
  EXPECT_EQ(editor.screenshot_dir, "");
  EXPECT_EQ(ParseArgs({"editor", "--screenshot", "shots"}).screenshot_dir, "shots");
}

TEST(UsageText, NamesEveryCommandAndOption) {
  const std::string usage = UsageText();
  for (const char* word :
       {"render",    "analyze", "plot response", "plot image", "info",     "demo",   "editor",
        "--program", "--set",   "--block",       "--format",   "--bits",   "--gain", "--normalize",
        "--no-tail", "--json",  "--out-dir",     "--jobs",     "--plugin", "--out",  "--screenshot",
        "--version", "-q",      "129",           "130",        "143"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

TEST(ParseSetting, AcceptsPlainValuesAndEachParametersUnit) {
  const std::pair<const char*, float> cases[] = {
      {"W=0", 0.0f},
      {"W=1", 1.0f},
      {"W=+.5", 0.5f},
      {"W=1e-1", 0.1f},
      {"W=1.0", 1.0f},
      {"width=50%", 0.5f},
      {"Width=100 %", 1.0f},
      {"LinearWidth=100%", 0.5f},
      {"dynamics=25%", 0.25f},
      {"shift=256smp", 0.25f},
      {"Shift=1024samples", 1.0f},
      {"Shift=0smp", 0.0f},
      {"invert=on", 1.0f},
      {"Invert=OFF", 0.0f},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_FLOAT_EQ(ParseSetting(text).value, value);
  }
}

TEST(Units, CountsComeBackAsTheEffectReadsThem) {
  for (int stages = 1; stages <= kMaxStages; ++stages) {
    const std::string text = "Resolution=" + std::to_string(stages) + "stages";
    EXPECT_EQ(StageCount(ParseSetting(text).value), stages) << text;
  }
  for (int samples = 0; samples <= kMaxShiftSamples; ++samples) {
    const std::string text = "Shift=" + std::to_string(samples) + "smp";
    ASSERT_EQ(ShiftSamples(ParseSetting(text).value), samples) << text;
  }
  const ParameterSetting ms = ParseSetting("Shift=5.8ms");
  ASSERT_TRUE(ms.milliseconds);
  EXPECT_EQ(ShiftSamples(ShiftValueForMilliseconds(*ms.milliseconds, 44100)), 256);
  EXPECT_THROW(ShiftValueForMilliseconds(30, 44100), std::runtime_error) << "1323 samples";
}

TEST(Units, ShowsValuesAsAUserReadsThem) {
  const std::tuple<const char*, float, const char*> cases[] = {
      {"Width", 0.5f, "50 %"},
      {"LinearWidth", 0.5f, "100 %"},
      {"Resolution", 1.0f / 3.0f, "4 stages"},
      {"Resolution", 0.0f, "1 stage"},
      {"Invert", 1.0f, "on"},
      {"Shift", 0.25f, "256 smp = 5.80 ms"},
      {"Unknown", 0.5f, ""},
  };
  for (const auto& [name, value, shown] : cases) {
    EXPECT_EQ(UserUnits(name, value, 44100), shown) << name;
  }
}

}  // namespace
}  // namespace panoravell::tool
