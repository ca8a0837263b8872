// analyze, plot and the batch render, run as a user would; the response
// behind the plot measured in this process.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "effect_session.h"
#include "plot.h"
#include "run_tool.h"
#include "temp_dir.h"
#include "test_audio.h"

namespace panoravell::tool {
namespace {

constexpr int kRate = 48000;
constexpr int kFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

nlohmann::json AnalyzeJson(const TempDir& scratch, const std::vector<std::string>& files,
                           Result* run_out = nullptr) {
  std::vector<std::string> args{"analyze", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  const Result run = RunTool(scratch, args);
  EXPECT_EQ(run.status, 0) << run.err;
  if (run_out != nullptr) *run_out = run;
  return nlohmann::json::parse(run.out);
}

TEST(Analyze, ReadsKnownSignals) {
  TempDir dir;
  TempDir scratch;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
  std::vector<float> shared(kRate);
  for (float& x : shared) x = noise(random);
  // The loudness standard's first case: 1 kHz at -23 dBFS in both channels, 20 s.
  const double minus23 = std::pow(10.0, -23.0 / 20.0);
  WriteAudio(dir / "sine.wav", kFloat, 2, kRate, 20 * kRate,
             [&](std::int64_t i, int) { return Sine(i, 1000, kRate, minus23); });
  WriteAudio(dir / "same.wav", kFloat, 2, kRate, kRate,
             [&](std::int64_t i, int) { return shared[static_cast<std::size_t>(i)]; });
  WriteAudio(dir / "opposite.wav", kFloat, 2, kRate, kRate, [&](std::int64_t i, int c) {
    return (c == 0 ? 1.0f : -1.0f) * shared[static_cast<std::size_t>(i)];
  });
  WriteAudio(dir / "silence.wav", kFloat, 2, kRate, kRate, [](std::int64_t, int) { return 0.0f; });
  WriteAudio(dir / "empty.wav", kFloat, 2, kRate, 0, [](std::int64_t, int) { return 0.0f; });

  Result run;
  const nlohmann::json all = AnalyzeJson(scratch,
                                         {dir / "sine.wav", dir / "same.wav", dir / "opposite.wav",
                                          dir / "silence.wav", dir / "empty.wav"},
                                         &run);
  ASSERT_EQ(all.size(), 5u);
  const nlohmann::json& sine = all[0];
  EXPECT_NEAR(sine["integrated_lufs"].get<double>(), -23.0, 0.1);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(sine["sample_peak_dbfs"][c].get<double>(), -23.0, 0.01);
    EXPECT_NEAR(sine["true_peak_dbtp"][c].get<double>(), -23.0, 0.1);
    EXPECT_NEAR(sine["rms_dbfs"][c].get<double>(), -26.01, 0.01);
    EXPECT_NEAR(sine["dc_offset"][c].get<double>(), 0.0, 1e-6);
  }
  EXPECT_NEAR(sine["loudness_range_lu"].get<double>(), 0.0, 0.1);

  const nlohmann::json& same = all[1];
  EXPECT_NEAR(same["correlation"].get<double>(), 1.0, 1e-9);
  EXPECT_TRUE(same["side_to_mid_db"].is_null()) << "-inf: no side at all";
  EXPECT_NEAR(same["mono_fold_db"].get<double>(), 0.0, 1e-9);

  const nlohmann::json& opposite = all[2];
  EXPECT_NEAR(opposite["correlation"].get<double>(), -1.0, 1e-9);
  EXPECT_TRUE(opposite["mono_fold_db"].is_null()) << "-inf: it folds to nothing";
  EXPECT_NE(run.err.find("opposite.wav: L/R correlation -1.00"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "only it warns\n" << run.err;

  for (const nlohmann::json& quiet : {all[3], all[4]}) {
    EXPECT_TRUE(quiet["integrated_lufs"].is_null());
    EXPECT_TRUE(quiet["correlation"].is_null());
    EXPECT_TRUE(quiet["sample_peak_dbfs"][0].is_null());
  }
  EXPECT_EQ(all[3]["frames"], kRate);
  EXPECT_EQ(all[4]["frames"], 0);

  // The text report shows the same figures.
  const Result text = RunTool(scratch, {"analyze", dir / "sine.wav"});
  EXPECT_NE(text.out.find("Loudness (LUFS)                    -23.0"), std::string::npos)
      << text.out;
}

/// Reads a PNG back through cairo: its size, or 0x0 when it is not one.
std::pair<int, int> PngSize(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  std::pair<int, int> size{0, 0};
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    size = {cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
  }
  cairo_surface_destroy(image);
  return size;
}

TEST(Plot, WritesPicturesOfTheStatedSize) {
  TempDir dir;
  TempDir scratch;
  WriteAudio(dir / "in.wav", kFloat, 2, kRate, kRate / 2,
             [](std::int64_t i, int c) { return Sine(i, c == 0 ? 300 : 500, kRate, 0.3); });
  struct Case {
    std::vector<std::string> args;
    std::string png;
    std::pair<int, int> size;
  };
  const Case cases[] = {
      {{"plot", "response", dir / "r.png", "--program", "6", "--size", "640x400"},
       dir / "r.png",
       {640, 400}},
      {{"plot", "response", dir / "r2.png", "--set", "Resolution=3stages", "--rate", "96000"},
       dir / "r2.png",
       {1000, 640}},
      {{"plot", "image", dir / "in.wav", dir / "i.png", "--size=500x600"},
       dir / "i.png",
       {500, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    const Result run = RunTool(scratch, c.args, PANORAVELL_PLUGIN_PATH);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PngSize(c.png), c.size);
  }
  ASSERT_EQ(
      RunTool(scratch, {"render", dir / "in.wav", dir / "out.wav", "-q"}, PANORAVELL_PLUGIN_PATH)
          .status,
      0);
  const Result both = RunTool(scratch, {"plot", "image", dir / "in.wav", dir / "out.wav",
                                        dir / "both.png", "--size", "900x500"});
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(PngSize(dir / "both.png"), std::make_pair(900, 500));
  const Result missing = RunTool(scratch, {"plot", "image", dir / "none.wav", dir / "x.png"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

TEST(Plot, TheResponseShowsComplementaryCombs) {
  Effect effect(LoadPlugin(PANORAVELL_PLUGIN_PATH));
  // "On The Perc": full width, nine stages; the mid/side stage left neutral
  // so that nothing but the combs shapes the channels.
  effect.SetProgram(0);
  effect.SetParameter(FindParameter(effect, "LinearWidth"), 0.5f);
  const ResponseCurves curves = MeasureResponse(effect, 44100);
  const std::size_t n = curves.frequency.size();
  ASSERT_GT(n, 100u);
  // A notch: a point 6 dB or more below the largest value within 5 % of
  // its frequency either way. Where one channel has one, the other peaks.
  auto notches = [&](const std::vector<double>& db) {
    std::vector<std::size_t> found;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (!(db[i] <= db[i - 1] && db[i] <= db[i + 1])) continue;
      double around = db[i];
      for (std::size_t j = 0; j < n; ++j) {
        if (std::fabs(std::log(curves.frequency[j] / curves.frequency[i])) < 0.05) {
          around = std::max(around, db[j]);
        }
      }
      if (around - db[i] >= 6.0) found.push_back(i);
    }
    return found;
  };
  const auto left = notches(curves.left_db);
  const auto right = notches(curves.right_db);
  EXPECT_GE(left.size(), 5u);
  EXPECT_GE(right.size(), 5u);
  for (std::size_t i : left) {
    EXPECT_GT(curves.right_db[i], curves.left_db[i] + 6.0) << curves.frequency[i] << " Hz";
  }
  for (std::size_t i : right) {
    EXPECT_GT(curves.left_db[i], curves.right_db[i] + 6.0) << curves.frequency[i] << " Hz";
  }
}

TEST(Batch, EachOutputIsTheSameAsRenderingItAlone) {
  TempDir dir;
  TempDir scratch;
  std::vector<std::string> inputs;
  for (int k = 0; k < 3; ++k) {
    const std::string path = dir / ("take" + std::to_string(k) + ".wav");
    WriteAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, kRate, kRate, [k](std::int64_t i, int c) {
      return Sine(i, 200.0 * (k + 1) + 30 * c, kRate, 0.2);
    });
    inputs.push_back(path);
  }
  // Dynamics at full, so that the shared generators leave their mark.
  const std::vector<std::string> options{"--program", "6", "--gain", "-12", "--json"};
  std::vector<std::string> batch{"render", "--out-dir", dir / "out", "--jobs", "2"};
  batch.insert(batch.end(), inputs.begin(), inputs.end());
  batch.insert(batch.end(), options.begin(), options.end());
  const Result run = RunTool(scratch, batch, PANORAVELL_PLUGIN_PATH);
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json reports = nlohmann::json::parse(run.out);
  ASSERT_EQ(reports.size(), inputs.size());
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    SCOPED_TRACE(inputs[k]);
    EXPECT_EQ(reports[k]["input"], inputs[k]) << "in the order given";
    std::vector<std::string> alone{"render", inputs[k], dir / "alone.wav"};
    alone.insert(alone.end(), options.begin(), options.end());
    ASSERT_EQ(RunTool(scratch, alone, PANORAVELL_PLUGIN_PATH).status, 0);
    const std::string name = std::filesystem::path(inputs[k]).filename().string();
    const std::string batched = Slurp(dir / ("out/" + name));
    EXPECT_FALSE(batched.empty());
    EXPECT_TRUE(batched == Slurp(dir / "alone.wav")) << "byte for byte";
  }

  // One failure fails the batch, after the others are done.
  const Result failing =
      RunTool(scratch, {"render", "--out-dir", dir / "out2", inputs[0], dir / "none.wav", "-q"},
              PANORAVELL_PLUGIN_PATH);
  EXPECT_EQ(failing.status, 1);
  EXPECT_NE(failing.err.find("1 of 2 files failed"), std::string::npos) << failing.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out2/take0.wav"));
}

}  // namespace
}  // namespace panoravell::tool
