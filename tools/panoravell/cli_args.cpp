#include "cli_args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace panoravell::tool {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

int ParseBlockSize(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < kMinBlockSize ||
      value > kMaxBlockSize) {
    throw UsageError("block size must be a whole number from " + std::to_string(kMinBlockSize) +
                     " to " + std::to_string(kMaxBlockSize) + ", not '" + text + "'");
  }
  return value;
}

FileFamily ParseFormat(const std::string& text) {
  const std::string name = Lower(text);
  if (name == "wav") return FileFamily::kWav;
  if (name == "flac") return FileFamily::kFlac;
  if (name == "aiff" || name == "aif") return FileFamily::kAiff;
  if (name == "ogg") return FileFamily::kOgg;
  throw UsageError("unknown format '" + text + "' (use wav, flac, aiff or ogg)");
}

enum class Opt { kProgram, kSet, kBlock, kFormat, kPlugin, kOut, kScreenshot };

struct OptionInfo {
  const char* name;
  Opt id;
};

constexpr OptionInfo kOptions[] = {
    {"--program", Opt::kProgram},       {"--set", Opt::kSet},       {"--block", Opt::kBlock},
    {"--format", Opt::kFormat},         {"--plugin", Opt::kPlugin}, {"--out", Opt::kOut},
    {"--screenshot", Opt::kScreenshot},
};

bool Allowed(Command command, Opt opt) {
  auto in = [opt](std::initializer_list<Opt> list) {
    return std::find(list.begin(), list.end(), opt) != list.end();
  };
  switch (command) {
    case Command::kRender:
      return in({Opt::kProgram, Opt::kSet, Opt::kBlock, Opt::kFormat, Opt::kPlugin});
    case Command::kInfo: return in({Opt::kProgram, Opt::kPlugin});
    case Command::kDemo: return in({Opt::kPlugin, Opt::kOut});
    case Command::kEditor: return in({Opt::kPlugin, Opt::kScreenshot});
    case Command::kHelp: break;
  }
  return false;
}

const char* CommandName(Command command) {
  switch (command) {
    case Command::kRender: return "render";
    case Command::kInfo: return "info";
    case Command::kDemo: return "demo";
    case Command::kEditor: return "editor";
    case Command::kHelp: break;
  }
  return "help";
}

}  // namespace

ParameterSetting ParseSetting(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw UsageError("--set expects NAME=VALUE, not '" + text + "'");
  }
  ParameterSetting setting;
  setting.name = text.substr(0, eq);
  std::string_view value = std::string_view(text).substr(eq + 1);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, setting.value);
  if (value.empty() || ec != std::errc() || ptr != end || std::isnan(setting.value)) {
    throw UsageError("value for " + setting.name + " is not a number: '" + text.substr(eq + 1) +
                     "'");
  }
  if (!(setting.value >= 0.0f && setting.value <= 1.0f)) {
    throw UsageError("value for " + setting.name + " must be within 0..1, not " +
                     text.substr(eq + 1));
  }
  return setting;
}

Options ParseArgs(const std::vector<std::string>& args) {
  Options options;
  // Help wins over every other mistake on the line.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") return options;
  }

  struct Given {
    Opt id;
    std::string name;
    std::string value;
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
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw UsageError("option " + name + " needs a value");
    }
    given.push_back({info->id, name, value});
  }

  if (positional.empty()) throw UsageError("no command given (try --help)");
  const std::string& command = positional.front();
  if (command == "render") {
    options.command = Command::kRender;
  } else if (command == "info") {
    options.command = Command::kInfo;
  } else if (command == "demo") {
    options.command = Command::kDemo;
  } else if (command == "editor") {
    options.command = Command::kEditor;
  } else if (command == "help") {
    return options;
  } else {
    throw UsageError("unknown command '" + command + "' (use render, info, demo or editor)");
  }

  const std::size_t operands = positional.size() - 1;
  if (options.command == Command::kRender) {
    if (operands < 2) throw UsageError("render needs an input and an output file");
    options.input = positional[1];
    options.output = positional[2];
  }
  const std::size_t expected = options.command == Command::kRender ? 2 : 0;
  if (operands > expected) {
    const std::string& extra = positional[expected + 1];
    std::string hint;
    if (extra.find('=') != std::string::npos) hint = " (give --set once per parameter)";
    throw UsageError("unexpected argument '" + extra + "'" + hint);
  }

  std::vector<Opt> seen;
  for (const Given& g : given) {
    if (!Allowed(options.command, g.id)) {
      throw UsageError("option " + g.name + " does not apply to " + CommandName(options.command));
    }
    if (g.id != Opt::kSet) {
      if (std::find(seen.begin(), seen.end(), g.id) != seen.end()) {
        throw UsageError("option " + g.name + " given more than once");
      }
      seen.push_back(g.id);
    }
    if (g.value.empty()) throw UsageError("option " + g.name + " needs a value");
    switch (g.id) {
      case Opt::kProgram: options.program = g.value; break;
      case Opt::kSet: options.settings.push_back(ParseSetting(g.value)); break;
      case Opt::kBlock: options.block_size = ParseBlockSize(g.value); break;
      case Opt::kFormat: options.format = ParseFormat(g.value); break;
      case Opt::kPlugin: options.plugin_path = g.value; break;
      case Opt::kOut: options.out_dir = g.value; break;
      case Opt::kScreenshot: options.screenshot_dir = g.value; break;
    }
  }
  return options;
}

const char* UsageText() {
  return R"(Usage:
  panoravell render IN OUT [options]   process an audio file through the plug-in
  panoravell info [--program N|NAME] [--plugin PATH]
                                       show the plug-in, its programs and parameters
  panoravell demo [--out DIR] [--plugin PATH]
                                       render a built-in demo through the factory programs
  panoravell editor [--screenshot DIR] [--plugin PATH]
                                       open the plug-in's editor in a window (X11), the
                                       demo playing through it so the meters move

Render options:
  --program N|NAME   program number (0-19) or name, case-insensitive
  --set NAME=VALUE   set a parameter (0..1) after the program; repeat for more
  --block N          frames per processing call, 1-65536 (default 512)
  --format FMT       wav, flac, aiff or ogg (default: the input's format)
                     Output is 32-bit float, except FLAC, which is 24-bit integer
                     (samples beyond full scale are clipped), and OGG (Vorbis).
                     A mono input is fed to both plug-in inputs; output is stereo.

Other options:
  --plugin PATH      plug-in to load; default: $PANORAVELL_PLUGIN, else
                     Panoravell.so next to this program
  --out DIR          demo: also write the demo input and one WAV per program
  --screenshot DIR   editor: no window on the desktop; open the editor on a private
                     virtual display (Xvfb), click through its faces and write
                     front.png, front-panel.png, back.png and back-panel.png to DIR
  -h, --help         show this help

Parameter and program names are as 'panoravell info' lists them.
)";
}

}  // namespace panoravell::tool
