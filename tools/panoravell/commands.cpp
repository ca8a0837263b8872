#include "commands.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

#include "demo_signal.h"
#include "editor_session.h"
#include "effect_session.h"
#include "progress_bar.h"
#include "render_loop.h"
#include "report.h"
#include "sound_file.h"

namespace fs = std::filesystem;

namespace panoravell::tool {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

void ThrowIfInterrupted() {
  if (g_interrupted != 0) throw Interrupted();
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

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void RunRender(const Options& options, std::ostream& out) {
  if (SameFile(options.input, options.output)) {
    throw std::runtime_error("the output " + options.output + " is the input file");
  }
  SoundFileReader reader(options.input);
  if (reader.Channels() > 2) {
    throw std::runtime_error(options.input + " has " + std::to_string(reader.Channels()) +
                             " channels; only mono and stereo are supported");
  }

  Effect effect(LoadPlugin(ResolvePluginPath(options.plugin_path)));
  if (options.program) effect.SetProgram(FindProgram(effect, *options.program));
  // What the plug-in made of each setting, in its own words.
  std::string settings;
  for (const ParameterSetting& setting : options.settings) {
    const int index = FindParameter(effect, setting.name);
    effect.SetParameter(index, setting.value);
    const std::string label = effect.ParameterLabel(index);
    char value[32];
    std::snprintf(value, sizeof value, "%g", setting.value);
    settings += (settings.empty() ? "set " : ", ") + effect.ParameterName(index) + " = " + value +
                " (" + effect.ParameterDisplay(index) + (label.empty() ? "" : " " + label) + ")";
  }

  const OutputFormat format = ChooseOutputFormat(options.format, reader.Format());
  if (const auto suggested = FamilyFromExtension(options.output);
      suggested && MajorFormat(*suggested) != (format.sf_format & SF_FORMAT_TYPEMASK)) {
    std::fprintf(stderr, "panoravell: warning: writing %s to %s (use --format to change)\n",
                 format.description.c_str(), options.output.c_str());
  }
  SoundFileWriter writer(options.output, format, 2, reader.SampleRate());
  RenderResult result;
  {
    ProgressBar bar(reader.Frames(), reader.SampleRate());
    result = Render(effect, reader, &writer, reader.SampleRate(), options.block_size,
                    [&bar](std::int64_t done) {
                      ThrowIfInterrupted();
                      bar.Update(done);
                    });
  }
  writer.Commit();

  const int program = effect.CurrentProgram();
  out << options.input << " -> " << options.output << " (" << format.description << ")\n"
      << reader.SampleRate() << " Hz, " << ChannelWord(reader.Channels()) << ", "
      << FormatSeconds(static_cast<double>(result.input.frames) / reader.SampleRate())
      << "; program " << program << " " << Quoted(effect.ProgramName(program)) << "; block "
      << options.block_size << "\n";
  if (!settings.empty()) out << settings << "\n";
  if (effect.InitialDelay() > 0) {
    out << "plug-in latency of " << effect.InitialDelay() << " frames compensated\n";
  }
  out << '\n' << FormatStatsTable({{"input", result.input}, {"output", result.output}});
  const bool integer = (format.sf_format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT &&
                       (format.sf_format & SF_FORMAT_SUBMASK) != SF_FORMAT_VORBIS;
  if (integer && std::max(result.output.peak_db[0], result.output.peak_db[1]) > 0.0) {
    out << "(the output peaks above full scale; the file holds those samples clipped)\n";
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
      << "Version     " << effect.VendorVersion() << "\n"
      << "Unique ID   " << FormatUniqueId(effect.UniqueId()) << "\n"
      << "Channels    " << effect.NumInputs() << " in, " << effect.NumOutputs() << " out\n";
  if (effect.InitialDelay() > 0) out << "Latency     " << effect.InitialDelay() << " frames\n";

  out << "\nPrograms\n";
  for (int i = 0; i < effect.NumPrograms(); ++i) {
    out << std::setw(4) << i << "  " << effect.ProgramName(i) << "\n";
  }

  struct Row {
    std::string name, display, label;
    float value;
  };
  std::vector<Row> rows;
  int name_width = 4;
  int display_width = 7;
  for (int i = 0; i < effect.NumParameters(); ++i) {
    rows.push_back({effect.ParameterName(i), effect.ParameterDisplay(i), effect.ParameterLabel(i),
                    effect.GetParameter(i)});
    name_width = std::max(name_width, static_cast<int>(rows.back().name.size()));
    display_width = std::max(display_width, static_cast<int>(rows.back().display.size()));
  }
  const int program = effect.CurrentProgram();
  out << "\nParameters (program " << program << " " << Quoted(effect.ProgramName(program)) << ")\n";
  char line[1024];
  std::snprintf(line, sizeof line, "%4s  %-*s %7s  %-*s  %s\n", "#", name_width, "Name", "Value",
                display_width, "Display", "Label");
  out << line;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    std::snprintf(line, sizeof line, "%4zu  %-*s %7.3f  %-*s  %s", i, name_width, row.name.c_str(),
                  row.value, display_width, row.display.c_str(), row.label.c_str());
    std::string text = line;
    text.erase(text.find_last_not_of(' ') + 1);  // no trailing blanks when the label is empty
    out << text << "\n";
  }
}

void RunDemo(const Options& options, std::ostream& out) {
  const StereoBuffer demo = MakeDemoSignal();
  const auto rate = static_cast<int>(demo.sample_rate);
  const OutputFormat wav = ChooseOutputFormat(FileFamily::kWav, 0);
  const fs::path dir(options.out_dir);
  if (!options.out_dir.empty()) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
      throw std::runtime_error("cannot create " + options.out_dir + ": " + error.message());
    }
  }
  const auto module = LoadPlugin(ResolvePluginPath(options.plugin_path));

  std::vector<std::string> written;
  if (!options.out_dir.empty()) {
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
    if (!options.out_dir.empty()) {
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

  out << "Demo signal: " << FormatSeconds(static_cast<double>(demo.left.size()) / rate)
      << " stereo at " << rate << " Hz; chords panned left/centre/right, centred bass and kick,\n"
      << "partly decorrelated snare, hats moving side to side\n\n"
      << FormatStatsTable(rows);
  if (!written.empty()) {
    out << "\nWrote " << written.size() << " files to " << options.out_dir << "\n";
  }
}

void RunEditor(const Options& options, std::ostream& out) {
  RunEditorSession(options, out, [] { return g_interrupted != 0; });
}

void RunCommand(const Options& options, std::ostream& out) {
  switch (options.command) {
    case Command::kHelp: out << UsageText(); return;
    case Command::kRender: return RunRender(options, out);
    case Command::kInfo: return RunInfo(options, out);
    case Command::kDemo: return RunDemo(options, out);
    case Command::kEditor: return RunEditor(options, out);
  }
}

}  // namespace panoravell::tool
