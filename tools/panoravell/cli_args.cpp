#include "cli_args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "units.h"

#ifndef PANORAVELL_VERSION
#define PANORAVELL_VERSION "unknown"
#endif

namespace panoravell::tool {
namespace {

int ParseWhole(const std::string& text, int low, int high, const std::string& what) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    throw UsageError(what + " must be a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

double ParseDecibels(const std::string& text, const std::string& option, double low, double high) {
  std::string_view value(text);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  double number = 0.0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, number);
  if (value.empty() || ec != std::errc() || ptr != end || !(number >= low && number <= high)) {
    throw UsageError(option + " takes decibels from " + std::to_string(static_cast<int>(low)) +
                     " to " + std::to_string(static_cast<int>(high)) + ", not '" + text + "'");
  }
  return number;
}

SampleBits ParseBits(const std::string& text) {
  if (text == "16") return SampleBits::k16;
  if (text == "24") return SampleBits::k24;
  if (text == "32") return SampleBits::k32;
  if (text == "float") return SampleBits::kFloat;
  throw UsageError("--bits takes 16, 24, 32 or float, not '" + text + "'");
}

void ParseSize(const std::string& text, Options& options) {
  const auto x = text.find('x');
  if (x == std::string::npos) throw UsageError("--size takes WIDTHxHEIGHT, not '" + text + "'");
  options.width = ParseWhole(text.substr(0, x), 200, 8000, "the picture's width");
  options.height = ParseWhole(text.substr(x + 1), 150, 8000, "the picture's height");
}

enum class Opt {
  kProgram,
  kSet,
  kBlock,
  kFormat,
  kBits,
  kGain,
  kNormalize,
  kNoTail,
  kNoAnalysis,
  kJson,
  kQuiet,
  kOutDir,
  kJobs,
  kRate,
  kSize,
  kPlugin,
  kOut,
  kScreenshot,
};

struct OptionInfo {
  const char* name;
  Opt id;
  /// No value, or (for --normalize) only one given with '='.
  bool flag;
};

constexpr OptionInfo kOptions[] = {
    {"--program", Opt::kProgram, false},
    {"--set", Opt::kSet, false},
    {"--block", Opt::kBlock, false},
    {"--format", Opt::kFormat, false},
    {"--bits", Opt::kBits, false},
    {"--gain", Opt::kGain, false},
    {"--normalize", Opt::kNormalize, true},
    {"--no-tail", Opt::kNoTail, true},
    {"--no-analysis", Opt::kNoAnalysis, true},
    {"--json", Opt::kJson, true},
    {"-q", Opt::kQuiet, true},
    {"--quiet", Opt::kQuiet, true},
    {"--out-dir", Opt::kOutDir, false},
    {"--jobs", Opt::kJobs, false},
    {"--rate", Opt::kRate, false},
    {"--size", Opt::kSize, false},
    {"--plugin", Opt::kPlugin, false},
    {"--out", Opt::kOut, false},
    {"--screenshot", Opt::kScreenshot, false},
};

bool Allowed(const Options& options, Opt opt) {
  auto in = [opt](std::initializer_list<Opt> list) {
    return std::find(list.begin(), list.end(), opt) != list.end();
  };
  if (opt == Opt::kQuiet) return true;
  switch (options.command) {
    case Command::kRender:
      return in({Opt::kProgram, Opt::kSet, Opt::kBlock, Opt::kFormat, Opt::kBits, Opt::kGain,
                 Opt::kNormalize, Opt::kNoTail, Opt::kNoAnalysis, Opt::kJson, Opt::kOutDir,
                 Opt::kJobs, Opt::kPlugin});
    case Command::kAnalyze: return in({Opt::kJson});
    case Command::kPlot:
      return options.plot == PlotKind::kResponse
                 ? in({Opt::kProgram, Opt::kSet, Opt::kRate, Opt::kSize, Opt::kPlugin})
                 : in({Opt::kSize});
    case Command::kInfo: return in({Opt::kProgram, Opt::kRate, Opt::kPlugin});
    case Command::kDemo: return in({Opt::kPlugin, Opt::kOut});
    case Command::kEditor: return in({Opt::kPlugin, Opt::kScreenshot});
    case Command::kHelp:
    case Command::kVersion: break;
  }
  return false;
}

const char* CommandName(const Options& options) {
  switch (options.command) {
    case Command::kRender: return "render";
    case Command::kAnalyze: return "analyze";
    case Command::kPlot:
      return options.plot == PlotKind::kResponse ? "plot response" : "plot image";
    case Command::kInfo: return "info";
    case Command::kDemo: return "demo";
    case Command::kEditor: return "editor";
    case Command::kHelp:
    case Command::kVersion: break;
  }
  return "help";
}

/// Checks the operands after the command word and files them in options.
void TakeOperands(Options& options, std::vector<std::string> operands, bool batch) {
  auto too_many = [&](std::size_t expected) {
    if (operands.size() <= expected) return;
    const std::string& extra = operands[expected];
    std::string hint;
    if (extra.find('=') != std::string::npos) hint = " (give --set once per parameter)";
    throw UsageError("unexpected argument '" + extra + "'" + hint);
  };
  switch (options.command) {
    case Command::kRender:
      if (batch) {
        if (operands.empty()) throw UsageError("render --out-dir needs at least one input file");
        options.files = operands;
        return;
      }
      if (operands.size() < 2) throw UsageError("render needs an input and an output file");
      too_many(2);
      options.input = operands[0];
      options.output = operands[1];
      options.files = operands;
      return;
    case Command::kAnalyze:
      if (operands.empty()) throw UsageError("analyze needs at least one file");
      options.files = operands;
      return;
    case Command::kPlot:
      if (options.plot == PlotKind::kResponse) {
        if (operands.empty()) throw UsageError("plot response needs the PNG file to write");
        too_many(1);
      } else {
        if (operands.size() < 2) {
          throw UsageError("plot image needs an audio file (and its rendering) and the PNG");
        }
        too_many(3);
      }
      options.output = operands.back();
      operands.pop_back();
      options.files = operands;
      return;
    default: too_many(0); return;
  }
}

}  // namespace

ParameterSetting ParseSetting(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw UsageError("--set expects NAME=VALUE, not '" + text + "'");
  }
  ParameterSetting setting;
  setting.name = text.substr(0, eq);
  setting.text = text.substr(eq + 1);
  ReadSettingValue(setting);
  return setting;
}

Options ParseArgs(const std::vector<std::string>& args) {
  Options options;
  // Help and version win over every other mistake on the line.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") return options;
  }
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--version") {
      options.command = Command::kVersion;
      return options;
    }
  }

  struct Given {
    Opt id;
    std::string name;
    std::optional<std::string> value;
    /// As written, one or two arguments.
    std::vector<std::string> words;
  };
  std::vector<Given> given;
  std::vector<std::string> positional;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const auto* info = std::find_if(std::begin(kOptions), std::end(kOptions),
                                    [&](const OptionInfo& o) { return name == o.name; });
    if (info == std::end(kOptions)) throw UsageError("unknown option " + name);
    Given g{info->id, name, std::nullopt, {arg}};
    if (eq != std::string::npos) {
      if (info->flag && info->id != Opt::kNormalize) {
        throw UsageError("option " + name + " takes no value");
      }
      g.value = arg.substr(eq + 1);
    } else if (!info->flag) {
      if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
      g.value = args[++i];
      g.words.push_back(*g.value);
    }
    given.push_back(std::move(g));
  }

  if (positional.empty()) throw UsageError("no command given (try --help)");
  const std::string& command = positional.front();
  std::vector<std::string> operands(positional.begin() + 1, positional.end());
  if (command == "render") {
    options.command = Command::kRender;
  } else if (command == "analyze" || command == "analyse") {
    options.command = Command::kAnalyze;
  } else if (command == "plot") {
    options.command = Command::kPlot;
    const std::string kind = operands.empty() ? "" : operands.front();
    if (kind == "response") {
      options.plot = PlotKind::kResponse;
    } else if (kind == "image") {
      options.plot = PlotKind::kImage;
    } else {
      throw UsageError("plot needs 'response' or 'image'" +
                       (kind.empty() ? std::string() : ", not '" + kind + "'"));
    }
    operands.erase(operands.begin());
  } else if (command == "info") {
    options.command = Command::kInfo;
  } else if (command == "demo") {
    options.command = Command::kDemo;
  } else if (command == "editor") {
    options.command = Command::kEditor;
  } else if (command == "help") {
    return options;
  } else if (command == "version") {
    options.command = Command::kVersion;
    return options;
  } else {
    throw UsageError("unknown command '" + command +
                     "' (use render, analyze, plot, info, demo or editor)");
  }

  std::vector<Opt> seen;
  for (const Given& g : given) {
    if (!Allowed(options, g.id)) {
      throw UsageError("option " + g.name + " does not apply to " + CommandName(options));
    }
    if (g.id != Opt::kSet) {
      if (std::find(seen.begin(), seen.end(), g.id) != seen.end()) {
        throw UsageError("option " + g.name + " given more than once");
      }
      seen.push_back(g.id);
    }
    if (g.value && g.value->empty()) throw UsageError("option " + g.name + " needs a value");
    const std::string value = g.value.value_or("");
    switch (g.id) {
      case Opt::kProgram: options.program = value; break;
      case Opt::kSet: options.settings.push_back(ParseSetting(value)); break;
      case Opt::kBlock:
        options.block_size = ParseWhole(value, kMinBlockSize, kMaxBlockSize, "block size");
        break;
      case Opt::kFormat: options.format = value; break;
      case Opt::kBits: options.bits = ParseBits(value); break;
      case Opt::kGain: options.gain_db = ParseDecibels(value, "--gain", -120.0, 60.0); break;
      case Opt::kNormalize:
        options.normalize_dbfs = g.value ? ParseDecibels(value, "--normalize", -120.0, 0.0) : -1.0;
        break;
      case Opt::kNoTail: options.tail = false; break;
      case Opt::kNoAnalysis: options.analysis = false; break;
      case Opt::kJson: options.json = true; break;
      case Opt::kQuiet: options.quiet = true; break;
      case Opt::kOutDir: options.out_dir = value; break;
      case Opt::kJobs: options.jobs = ParseWhole(value, 1, 256, "--jobs"); break;
      case Opt::kRate: options.sample_rate = ParseWhole(value, 8000, 768000, "--rate"); break;
      case Opt::kSize: ParseSize(value, options); break;
      case Opt::kPlugin: options.plugin_path = value; break;
      case Opt::kOut: options.demo_dir = value; break;
      case Opt::kScreenshot: options.screenshot_dir = value; break;
    }
    if (g.id != Opt::kOutDir && g.id != Opt::kJobs) {
      options.forwarded.insert(options.forwarded.end(), g.words.begin(), g.words.end());
    }
  }
  if (options.normalize_dbfs && options.gain_db != 0.0) {
    throw UsageError("give --gain or --normalize, not both");
  }
  if (options.command == Command::kRender && options.out_dir.empty() && options.jobs != 0) {
    throw UsageError("--jobs applies to a batch (render --out-dir DIR FILE...)");
  }
  TakeOperands(options, operands, !options.out_dir.empty());
  return options;
}

const char* UsageText() {
  return R"(Usage:
  panoravell render IN OUT [options]      process an audio file through the plug-in
  panoravell render --out-dir DIR IN... [options]
                                          process several files, one process each,
                                          DIR/<name of the input> for each output
  panoravell analyze FILE... [--json]     measure files without rendering them
  panoravell plot response OUT.png [--program N|NAME] [--set ...] [--rate HZ] [--size WxH]
                                          the magnitude response of a program's settings:
                                          left and right, mid and side
  panoravell plot image IN [RENDERED] OUT.png [--size WxH]
                                          goniometer and correlation over time,
                                          before and after side by side
  panoravell info [--program N|NAME] [--rate HZ] [--plugin PATH]
                                          show the plug-in, its programs and parameters
  panoravell demo [--out DIR] [--plugin PATH]
                                          render a built-in demo through the factory programs
  panoravell editor [--screenshot DIR] [--plugin PATH]
                                          open the plug-in's editor in a window (X11), the
                                          demo playing through it so the meters move

Render options:
  --program N|NAME   program number (0-19) or name, case-insensitive
  --set NAME=VALUE   set a parameter after the program; repeat for more. VALUE is
                     0..1 as the plug-in takes it, or in the parameter's unit:
                     Width=50%  LinearWidth=150% (0-200 %)  Dynamics=30%
                     Resolution=4stages  Shift=256smp or Shift=5.8ms  Invert=on|off
  --block N          frames per processing call, 1-65536 (default 512)
  --format FMT       the output's container by name or extension (wav, flac, aiff,
                     caf, w64, rf64, ogg, opus, mp3...); default: the output's
                     extension, else the input's container
  --bits B           16, 24, 32 or float; default: the input's sample format where
                     the container holds it, else float, else the container's best.
                     16 bits and fewer are TPDF-dithered.
  --gain DB          apply a gain to the output
  --normalize[=DBFS] scale the output so its sample peak lands at DBFS (default -1)
  --no-tail          keep the input's length exactly (default: render on until the
                     delayed channel is out and the output has fallen below
                     -120 dBFS, for at most 2 s more)
  --no-analysis      report sample peaks only (no loudness, true peak or image)
  --json             print the report as JSON
  --out-dir DIR      batch: write one output per input into DIR
  --jobs N           batch: files at once (default: one per processor)
  A mono input is fed to both plug-in inputs; the output is stereo. Tags and a
  WAV's broadcast extension chunk are copied. An existing output is replaced only
  when the render has succeeded; a FIFO or device is written in place, and a
  symbolic link's target is replaced.

Other options:
  --rate HZ          plot response, info: the sample rate (default 44100)
  --size WxH         plot: the picture's size in pixels
  --plugin PATH      plug-in to load; default: $PANORAVELL_PLUGIN, else
                     Panoravell.so next to this program, else the installed
                     ../lib/vst/Panoravell.so from this program's folder
  --out DIR          demo: also write the demo input and one WAV per program
  --screenshot DIR   editor: no window on the desktop; open the editor on a private
                     virtual display (Xvfb), click through its faces and write
                     front.png, front-panel.png, back.png and back-panel.png to DIR
  -q, --quiet        print no report and no progress; warnings and errors still go
                     to standard error
  -h, --help         show this help
  --version          show the version

Exit status: 0 done, 1 failed, 2 wrong usage, 129 hung up (SIGHUP),
130 interrupted (SIGINT), 143 terminated (SIGTERM).

Parameter and program names are as 'panoravell info' lists them.
)";
}

std::string VersionText() { return std::string("panoravell ") + PANORAVELL_VERSION; }

}  // namespace panoravell::tool
