// Command-line parsing for the render tool. Only the shape of the arguments is
// checked here; names of programs and parameters are resolved against the
// loaded plug-in later.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace panoravell::tool {

/// A mistake in how the tool was called (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Command { kHelp, kRender, kInfo, kDemo, kEditor };

enum class FileFamily { kWav, kFlac, kAiff, kOgg };

struct ParameterSetting {
  std::string name;
  float value = 0.0f;
};

struct Options {
  Command command = Command::kHelp;
  std::string input;
  std::string output;
  /// A program number or name, exactly as given.
  std::optional<std::string> program;
  /// In the order given; applied after the program.
  std::vector<ParameterSetting> settings;
  int block_size = 512;
  /// Unset: the input's family.
  std::optional<FileFamily> format;
  /// Empty: PANORAVELL_PLUGIN, else Panoravell.so next to the executable.
  std::string plugin_path;
  /// Demo only; empty: write no files.
  std::string out_dir;
  /// Editor only; empty: show the editor on the desktop instead of taking
  /// pictures of it.
  std::string screenshot_dir;
};

constexpr int kMinBlockSize = 1;
constexpr int kMaxBlockSize = 65536;

/// Parses the arguments after the program name. Throws UsageError.
Options ParseArgs(const std::vector<std::string>& args);

/// Parses "NAME=VALUE" with VALUE a number in 0..1. Throws UsageError.
ParameterSetting ParseSetting(const std::string& text);

const char* UsageText();

}  // namespace panoravell::tool
