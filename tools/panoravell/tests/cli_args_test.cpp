#include "cli_args.h"

#include <gtest/gtest.h>

#include <string>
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
      {"unknown format", Render({"--format", "mp3"}), "unknown format 'mp3'"},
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
  const Options o =
      ParseArgs({"--plugin", "fx.so", "render", "in.wav", "out.wav", "--program", "Up To 11",
                 "--set", "width=0.25", "--set=Invert=1", "--block=64", "--format", "FLAC"});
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
  EXPECT_EQ(o.format, FileFamily::kFlac);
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
  EXPECT_EQ(ParseArgs({"demo", "--out", "dir"}).out_dir, "dir");

  const Options editor = ParseArgs({"editor", "--plugin=fx.so"});
  EXPECT_EQ(editor.command, Command::kEditor);
  EXPECT_EQ(editor.screenshot_dir, "");
  EXPECT_EQ(ParseArgs({"editor", "--screenshot", "shots"}).screenshot_dir, "shots");
}

TEST(UsageText, NamesEveryCommandAndOption) {
  const std::string usage = UsageText();
  for (const char* word : {"render", "info", "demo", "editor", "--program", "--set", "--block",
                           "--format", "--plugin", "--out", "--screenshot"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

TEST(ParseSetting, AcceptsTheEdgesOfTheRange) {
  const std::pair<const char*, float> cases[] = {
      {"W=0", 0.0f}, {"W=1", 1.0f}, {"W=+.5", 0.5f}, {"W=1e-1", 0.1f}, {"W=1.0", 1.0f},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_FLOAT_EQ(ParseSetting(text).value, value);
  }
}

}  // namespace
}  // namespace panoravell::tool
