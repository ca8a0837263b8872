#include "commands.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "audio_format.h"
#include "demo_signal.h"
#include "editor_session.h"
#include "effect_session.h"
#include "output_stage.h"
#include "plot.h"
#include "progress_bar.h"
#include "render_loop.h"
#include "report.h"
#include "sound_file.h"
#include "units.h"

namespace fs = std::filesystem;

namespace panoravell::tool {
namespace {

/// Set by the handler; lock-free, so safe there and seen by every thread.
std::atomic<int> g_signal{0};

extern "C" void OnInterrupt(int signal) { g_signal = signal; }

void ThrowIfInterrupted() {
  if (g_signal != 0) throw Interrupted();
}

class BufferSource final : public FrameSource {
 public:
  explicit BufferSource(const StereoBuffer& buffer) : buffer_(buffer) {}
  int Channels() const override { return 2; }
  std::int64_t Read(float* interleaved, std::int64_t frames) override {
    const auto available = static_cast<std::int64_t>(buffer_.left.size()) - position_;
    const std::int64_t n = std::min(frames, available);
    for (std::int64_t i = 0; i < n; ++i) {
      interleaved[2 * i] = buffer_.left[position_ + i];
      interleaved[2 * i + 1] = buffer_.right[position_ + i];
    }
    position_ += n;
    return n;
  }

 private:
  const StereoBuffer& buffer_;
  std::int64_t position_ = 0;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ChannelWord(int channels) {
  return channels == 1 ? "mono (fed to both inputs)" : channels == 2 ? "stereo" : "?";
}

std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

/// "demo-3-up-to-11.wav" from program 3 "Up To 11".
std::string DemoFileName(int program, const std::string& name) {
  std::string slug;
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      slug += static_cast<char>(std::tolower(c));
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) slug = "program";
  return "demo-" + std::to_string(program) + "-" + slug + ".wav";
}

std::optional<int> ParameterIndex(const Effect& effect, std::string_view name) {
  try {
    return FindParameter(effect, name);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

/// Applies the --set settings in order, turning milliseconds into samples at
/// the rate given.
void ApplySettings(Effect& effect, const std::vector<ParameterSetting>& settings, double rate) {
  for (const ParameterSetting& setting : settings) {
    const int index = FindParameter(effect, setting.name);
    const float value = setting.milliseconds
                            ? ShiftValueForMilliseconds(*setting.milliseconds, rate)
                            : setting.value;
    effect.SetParameter(index, value);
  }
}

struct ParameterView {
  std::string name;
  float value;
  std::string units;
};

std::vector<ParameterView> Parameters(const Effect& effect, double rate) {
  std::vector<ParameterView> views;
  for (int i = 0; i < effect.NumParameters(); ++i) {
    const std::string name = effect.ParameterName(i);
    const float value = effect.GetParameter(i);
    std::string units = UserUnits(name, value, rate);
    if (units.empty()) units = Printf("%.3f", value);
    views.push_back({name, value, units});
  }
  return views;
}

/// The container for the output: --format, else the output's extension,
/// else the input's own.
Container OutputContainer(const Options& options, int input_format) {
  const std::optional<Container> named_by_path = ContainerOfPath(options.output);
  if (options.format) {
    const std::optional<Container> chosen = ContainerNamed(*options.format);
    if (!chosen) {
      throw UsageError("unknown format '" + *options.format +
                       "' (use an extension libsndfile writes: wav, flac, aiff, caf, w64, rf64, "
                       "ogg, opus, mp3...)");
    }
    if (named_by_path && named_by_path->major != chosen->major) {
      Warn("writing " + MajorName(chosen->major) + " to " + options.output + ", as --format says");
    }
    return *chosen;
  }
  if (named_by_path) return *named_by_path;
  std::error_code error;
  const auto status = fs::status(options.output, error);
  const Container input{input_format & SF_FORMAT_TYPEMASK, 0};
  if (error || fs::is_regular_file(status) || !fs::exists(status)) {
    Warn(options.output + " has no extension this tool knows; writing " + MajorName(input.major) +
         " like the input (choose with --format)");
  }
  return input;
}

void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) Warn(warning);
}

/// The output's level troubles, one line each.
std::vector<std::string> OutputWarnings(const std::string& path, const OutputFormat& format,
                                        const Analysis& output) {
  std::vector<std::string> warnings;
  const double peak = output.SamplePeakDb();
  if (peak > 0.0) {
    std::string text = path + " peaks at " + Printf("%+.2f dBFS", peak);
    if (format.integer) {
      text += ": " + std::to_string(output.overs) + " samples clipped";
    } else if (format.description.find("float") != std::string::npos) {
      text += ", above full scale (the float file keeps it; players will clip)";
    } else {
      text += ", above full scale (decoders will clip)";
    }
    warnings.push_back(text + "; lower it with --gain or --normalize");
  }
  const auto image = AnalysisWarnings(path, output);
  warnings.insert(warnings.end(), image.begin(), image.end());
  return warnings;
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal or SSH session: stop as cleanly as for SIGTERM.
  sigaction(SIGHUP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int InterruptSignal() { return g_signal; }

void Warn(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "panoravell: warning: %s\n", line.c_str());
}

void RunRender(const Options& options, std::ostream& out) {
  if (!options.out_dir.empty()) return RunBatch(options, out);
  if (SameFile(options.input, options.output)) {
    throw std::runtime_error("the output " + options.output + " is the input file");
  }
  SoundFileReader reader(options.input);
  if (reader.Channels() > 2) {
    throw std::runtime_error(options.input + " has " + std::to_string(reader.Channels()) +
                             " channels; only mono and stereo are supported");
  }
  const int rate = reader.SampleRate();
  if (const auto promised = reader.PromisedFrames()) {
    Warn(options.input + " is cut short: its header promises " +
         FormatSeconds(static_cast<double>(*promised) / rate) + ", the file holds " +
         FormatSeconds(static_cast<double>(reader.Frames()) / rate) + "; rendering what is there");
  }
  const OutputFormat format = ChooseOutputFormat(OutputContainer(options, reader.Format()),
                                                 reader.Format(), options.bits, rate);

  Effect effect(LoadPlugin(ResolvePluginPath(options.plugin_path)));
  if (options.program) effect.SetProgram(FindProgram(effect, *options.program));
  ApplySettings(effect, options.settings, rate);
  const std::vector<ParameterView> parameters = Parameters(effect, rate);

  TailPolicy tail;
  if (options.tail) {
    const auto shift = ParameterIndex(effect, "Shift");
    tail = DefaultTail(rate, (shift ? ShiftSamples(effect.GetParameter(*shift)) : 0) +
                                 std::max(0, effect.InitialDelay()));
  }

  const bool peaks_only = !options.analysis;
  Analyzer input_analyzer(reader.Channels(), rate, peaks_only, true);
  Analyzer output_analyzer(2, rate, peaks_only, true);
  MeasuredSource source(reader, input_analyzer);
  SoundFileWriter writer(options.output, format, 2, rate, reader.ReadMetadata());
  RenderResult result;
  double gain_db = options.gain_db;
  {
    ProgressBar bar(options.quiet ? 0 : reader.Frames(), rate);
    const ProgressCallback progress = [&bar](std::int64_t done) {
      ThrowIfInterrupted();
      bar.Update(done);
    };
    if (options.normalize_dbfs) {
      // Beside the output, on the file system chosen for the result; for a
      // FIFO or a device, in the temporary folder.
      FloatSpool spool(writer.ScratchDirectory());
      result = Render(effect, source, &spool, rate, options.block_size, progress, tail);
      const float peak = spool.Peak();
      gain_db = peak > 0.0f ? *options.normalize_dbfs - 20.0 * std::log10(peak) : 0.0;
      spool.Rewind();
      OutputStage stage(writer, gain_db, format.dither_bits, output_analyzer);
      std::vector<float> block(2 * 4096);
      while (const std::int64_t n = spool.Read(block.data(), 4096)) {
        ThrowIfInterrupted();
        stage.Write(block.data(), n);
      }
    } else {
      OutputStage stage(writer, gain_db, format.dither_bits, output_analyzer);
      result = Render(effect, source, &stage, rate, options.block_size, progress, tail);
    }
  }
  ThrowIfInterrupted();
  writer.Commit();

  if (!reader.PromisedFrames() && source.FramesRead() < reader.Frames()) {
    Warn(options.input + " ended early: " + std::to_string(source.FramesRead()) + " of " +
         std::to_string(reader.Frames()) + " frames could be read");
  }
  const Analysis input = input_analyzer.Result();
  const Analysis output = output_analyzer.Result();
  const std::vector<std::string> warnings = OutputWarnings(options.output, format, output);
  PrintWarnings(warnings);
  if (options.quiet) return;

  const int program = effect.CurrentProgram();
  if (options.json) {
    nlohmann::json report;
    report["input"] = options.input;
    report["output"] = options.output;
    report["format"] = format.description;
    report["sample_rate"] = rate;
    report["program"] = {{"number", program}, {"name", effect.ProgramName(program)}};
    nlohmann::json list = nlohmann::json::array();
    for (const ParameterView& p : parameters) {
      list.push_back({{"name", p.name}, {"value", p.value}, {"units", p.units}});
    }
    report["parameters"] = list;
    report["block"] = options.block_size;
    report["gain_db"] = gain_db;
    report["tail_frames"] = result.tail_frames;
    report["analysis"] = {{"input", AnalysisJson(input)}, {"output", AnalysisJson(output)}};
    report["warnings"] = warnings;
    out << report.dump(2) << "\n";
    return;
  }
  out << options.input << " -> " << options.output << " (" << format.description << ")\n"
      << rate << " Hz, " << ChannelWord(reader.Channels()) << ", "
      << FormatSeconds(static_cast<double>(input.frames) / rate);
  if (result.tail_frames > 0) {
    out << " + " << FormatSeconds(static_cast<double>(result.tail_frames) / rate) << " tail";
  }
  out << "; program " << program << " " << Quoted(effect.ProgramName(program)) << "; block "
      << options.block_size << "\n";
  std::string line;
  for (const ParameterView& p : parameters)
    line += (line.empty() ? "" : ", ") + p.name + " " + p.units;
  out << line << "\n";
  if (effect.InitialDelay() > 0) {
    out << "plug-in latency of " << effect.InitialDelay() << " frames compensated\n";
  }
  if (options.normalize_dbfs) {
    out << "normalized to " << Printf("%.1f dBFS", *options.normalize_dbfs) << ": gain "
        << Printf("%+.2f dB", gain_db) << "\n";
  } else if (gain_db != 0.0) {
    out << "gain " << Printf("%+.2f dB", gain_db) << "\n";
  }
  out << '\n' << FormatAnalysis({{"input", input}, {"output", output}});
}

void RunAnalyze(const Options& options, std::ostream& out) {
  nlohmann::json reports = nlohmann::json::array();
  bool first = true;
  for (const std::string& path : options.files) {
    SoundFileReader reader(path);
    if (reader.Channels() > 2) {
      throw std::runtime_error(path + " has " + std::to_string(reader.Channels()) +
                               " channels; only mono and stereo are measured");
    }
    if (const auto promised = reader.PromisedFrames()) {
      Warn(path + " is cut short: its header promises " +
           FormatSeconds(static_cast<double>(*promised) / reader.SampleRate()) +
           ", the file holds " +
           FormatSeconds(static_cast<double>(reader.Frames()) / reader.SampleRate()));
    }
    Analyzer analyzer(reader.Channels(), reader.SampleRate());
    std::vector<float> block(2 * 4096);
    ProgressBar bar(options.quiet ? 0 : reader.Frames(), reader.SampleRate());
    std::int64_t done = 0;
    while (const std::int64_t n = reader.Read(block.data(), 4096)) {
      ThrowIfInterrupted();
      analyzer.Add(block.data(), static_cast<std::size_t>(n));
      bar.Update(done += n);
    }
    const Analysis analysis = analyzer.Result();
    PrintWarnings(AnalysisWarnings(path, analysis));
    if (options.quiet) continue;
    if (options.json) {
      nlohmann::json report = AnalysisJson(analysis);
      report["file"] = path;
      report["format"] = DescribeFormat(reader.Format()).description;
      reports.push_back(report);
      continue;
    }
    if (!first) out << '\n';
    first = false;
    out << path << " (" << DescribeFormat(reader.Format()).description << ", "
        << reader.SampleRate() << " Hz, " << (reader.Channels() == 1 ? "mono" : "stereo") << ")\n"
        << FormatAnalysis({{"", analysis}});
  }
  if (options.json && !options.quiet) out << reports.dump(2) << "\n";
}

void RunPlot(const Options& options, std::ostream& out) {
  if (options.plot == PlotKind::kResponse) {
    Effect effect(LoadPlugin(ResolvePluginPath(options.plugin_path)));
    if (options.program) effect.SetProgram(FindProgram(effect, *options.program));
    ApplySettings(effect, options.settings, options.sample_rate);
    const PlotSize size{options.width > 0 ? options.width : 1000,
                        options.height > 0 ? options.height : 640};
    const ResponseCurves curves = MeasureResponse(effect, options.sample_rate);
    const int program = effect.CurrentProgram();
    DrawResponse(curves,
                 "Program " + std::to_string(program) + " " + Quoted(effect.ProgramName(program)),
                 size, options.output);
    if (!options.quiet) {
      out << "wrote " << options.output << " (" << size.width << "x" << size.height
          << "): magnitude response of program " << program << " "
          << Quoted(effect.ProgramName(program)) << " at " << options.sample_rate
          << " Hz, Dynamics at 0\n";
    }
    return;
  }
  const PlotSize size{options.width > 0 ? options.width : 1000,
                      options.height > 0 ? options.height : 620};
  DrawImage(options.files, size, options.output, [] { ThrowIfInterrupted(); });
  if (!options.quiet) {
    out << "wrote " << options.output << " (" << size.width << "x" << size.height
        << "): goniometer and correlation of " << options.files.front();
    if (options.files.size() > 1) out << " and " << options.files.back();
    out << "\n";
  }
}

void RunInfo(const Options& options, std::ostream& out) {
  const std::string path = ResolvePluginPath(options.plugin_path);
  Effect effect(LoadPlugin(path));
  if (options.program) effect.SetProgram(FindProgram(effect, *options.program));

  out << "Plug-in     " << path << "\n"
      << "Effect      " << effect.EffectName() << "\n"
      << "Vendor      " << effect.VendorString() << "\n"
      << "Product     " << effect.ProductString() << "\n"
      << "Version     " << effect.VendorVersion() << "\n";
  // A CLAP plug-in has none: its id is its product string.
  if (effect.UniqueId() != 0) out << "Unique ID   " << FormatUniqueId(effect.UniqueId()) << "\n";
  out << "Channels    " << effect.NumInputs() << " in, " << effect.NumOutputs() << " out\n";
  if (effect.InitialDelay() > 0) out << "Latency     " << effect.InitialDelay() << " frames\n";

  out << "\nPrograms\n";
  for (int i = 0; i < effect.NumPrograms(); ++i) {
    out << std::setw(4) << i << "  " << effect.ProgramName(i) << "\n";
  }

  struct Row {
    std::string name, display, label, units;
    float value;
  };
  std::vector<Row> rows;
  int name_width = 4;
  int display_width = 7;
  int label_width = 5;
  const std::vector<ParameterView> views = Parameters(effect, options.sample_rate);
  for (int i = 0; i < effect.NumParameters(); ++i) {
    rows.push_back({effect.ParameterName(i), effect.ParameterDisplay(i), effect.ParameterLabel(i),
                    views[static_cast<std::size_t>(i)].units, effect.GetParameter(i)});
    name_width = std::max(name_width, static_cast<int>(rows.back().name.size()));
    display_width = std::max(display_width, static_cast<int>(rows.back().display.size()));
    label_width = std::max(label_width, static_cast<int>(rows.back().label.size()));
  }
  const int program = effect.CurrentProgram();
  out << "\nParameters (program " << program << " " << Quoted(effect.ProgramName(program))
      << "; units at " << options.sample_rate << " Hz)\n";
  char line[1024];
  std::snprintf(line, sizeof line, "%4s  %-*s %7s  %-*s  %-*s  %s\n", "#", name_width, "Name",
                "Value", display_width, "Display", label_width, "Label", "In units");
  out << line;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    std::snprintf(line, sizeof line, "%4zu  %-*s %7.3f  %-*s  %-*s  %s", i, name_width,
                  row.name.c_str(), row.value, display_width, row.display.c_str(), label_width,
                  row.label.c_str(), row.units.c_str());
    std::string text = line;
    text.erase(text.find_last_not_of(' ') + 1);
    out << text << "\n";
  }
}

void RunDemo(const Options& options, std::ostream& out) {
  const StereoBuffer demo = MakeDemoSignal();
  const auto rate = static_cast<int>(demo.sample_rate);
  const OutputFormat wav = DescribeFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const fs::path dir(options.demo_dir);
  if (!options.demo_dir.empty()) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
      throw std::runtime_error("cannot create " + options.demo_dir + ": " + error.message());
    }
  }
  const auto module = LoadPlugin(ResolvePluginPath(options.plugin_path));

  std::vector<std::string> written;
  if (!options.demo_dir.empty()) {
    const std::string file = (dir / "demo-input.wav").string();
    SoundFileWriter writer(file, wav, 2, rate);
    BufferSource source(demo);
    std::vector<float> block(2 * 4096);
    while (const std::int64_t n = source.Read(block.data(), 4096)) writer.Write(block.data(), n);
    writer.Commit();
    written.push_back(file);
  }

  StereoStatsAccumulator input_stats;
  input_stats.Add(demo.left.data(), demo.right.data(), demo.left.size());
  std::vector<ReportRow> rows{{"input", input_stats.Result()}};
  const int programs = std::min(kFactoryPrograms, Effect(module).NumPrograms());
  for (int program = 0; program < programs; ++program) {
    // A fresh instance per program, so nothing carries over from the last run.
    Effect effect(module);
    effect.SetProgram(program);
    const std::string name = effect.ProgramName(program);
    std::unique_ptr<SoundFileWriter> writer;
    if (!options.demo_dir.empty()) {
      const std::string file = (dir / DemoFileName(program, name)).string();
      writer = std::make_unique<SoundFileWriter>(file, wav, 2, rate);
      written.push_back(file);
    }
    BufferSource source(demo);
    const RenderResult result = Render(effect, source, writer.get(), demo.sample_rate, 512,
                                       [](std::int64_t) { ThrowIfInterrupted(); });
    if (writer) writer->Commit();
    rows.push_back({std::to_string(program) + " " + name, result.output});
  }

  if (options.quiet) return;
  out << "Demo signal: " << FormatSeconds(static_cast<double>(demo.left.size()) / rate)
      << " stereo at " << rate << " Hz; chords panned left/centre/right, centred bass and kick,\n"
      << "partly decorrelated snare, hats moving side to side\n\n"
      << FormatStatsTable(rows);
  if (!written.empty()) {
    out << "\nWrote " << written.size() << " files to " << options.demo_dir << "\n";
  }
}

void RunEditor(const Options& options, std::ostream& out) {
  RunEditorSession(options, out, [] { return g_signal != 0; });
}

void RunCommand(const Options& options, std::ostream& out) {
  switch (options.command) {
    case Command::kHelp: out << UsageText(); return;
    case Command::kVersion: out << VersionText() << "\n"; return;
    case Command::kRender: return RunRender(options, out);
    case Command::kAnalyze: return RunAnalyze(options, out);
    case Command::kPlot: return RunPlot(options, out);
    case Command::kInfo: return RunInfo(options, out);
    case Command::kDemo: return RunDemo(options, out);
    case Command::kEditor: return RunEditor(options, out);
  }
}

}  // namespace panoravell::tool
