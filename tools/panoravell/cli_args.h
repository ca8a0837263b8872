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

/// Exit statuses, as --help lists them.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

enum class Command { kHelp, kVersion, kRender, kAnalyze, kPlot, kInfo, kDemo, kEditor };

enum class PlotKind { kResponse, kImage };

/// The sample format asked for with --bits.
enum class SampleBits { k16, k24, k32, kFloat };

struct ParameterSetting {
  std::string name;
  /// The plug-in's 0..1 value; for a Shift in milliseconds, set once the
  /// sample rate is known (see units.h).
  float value = 0.0f;
  /// Shift given in milliseconds, which depend on the file's rate.
  std::optional<double> milliseconds;
  /// As given after the '='.
  std::string text;
};

struct Options {
  Command command = Command::kHelp;
  /// render: the input and output; plot image: the pictures' files and the
  /// PNG last; analyze and batch render: the inputs.
  std::vector<std::string> files;
  std::string input;
  std::string output;
  /// A program number or name, exactly as given.
  std::optional<std::string> program;
  /// In the order given; applied after the program.
  std::vector<ParameterSetting> settings;
  int block_size = 512;
  /// A container by name or extension ("wav", "flac", "mp3"...); unset: the
  /// output's extension, else the input's container.
  std::optional<std::string> format;
  std::optional<SampleBits> bits;
  double gain_db = 0.0;
  /// Scale the output so that its sample peak lands here (dBFS).
  std::optional<double> normalize_dbfs;
  /// Render on past the input until the effect has rung out.
  bool tail = true;
  /// Loudness, true peak and the image figures; without it only peaks.
  bool analysis = true;
  bool json = false;
  bool quiet = false;
  /// render: several inputs, one output each in this folder.
  std::string out_dir;
  /// Processes at once for a batch; 0: one per processor.
  int jobs = 0;
  PlotKind plot = PlotKind::kResponse;
  /// plot response and info: the rate the settings are shown and measured at.
  int sample_rate = 44100;
  /// plot: picture size in pixels; 0: the kind's default.
  int width = 0;
  int height = 0;
  /// Empty: PANORAVELL_PLUGIN, else Panoravell.so next to the executable.
  std::string plugin_path;
  /// Demo only; empty: write no files.
  std::string demo_dir;
  /// Editor only; empty: show the editor on the desktop instead of taking
  /// pictures of it.
  std::string screenshot_dir;
  /// The render options exactly as given, for the processes of a batch.
  std::vector<std::string> forwarded;
};

constexpr int kMinBlockSize = 1;
constexpr int kMaxBlockSize = 65536;

/// Parses the arguments after the program name. Throws UsageError.
Options ParseArgs(const std::vector<std::string>& args);

/// Parses "NAME=VALUE": VALUE a number in 0..1, or in the parameter's own
/// unit (see units.h). Throws UsageError.
ParameterSetting ParseSetting(const std::string& text);

const char* UsageText();

/// "panoravell 2.2".
std::string VersionText();

}  // namespace panoravell::tool
