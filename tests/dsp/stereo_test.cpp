#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dsp/StereoNoise.h"
#include "formats/vst2/Stereo.h"

namespace panoravell {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string Display(AStereo& effect, VstInt32 index) {
  char text[64] = {};
  effect.getParameterDisplay(index, text);
  return text;
}

std::string ProgramName(AStereo& effect, VstInt32 index) {
  char text[64] = {};
  EXPECT_TRUE(effect.getProgramNameIndexed(0, index, text));
  return text;
}

/// Two channels of audio with guard samples after the end, to catch overruns.
struct StereoBuffer {
  static constexpr float kCanary = 12345.0f;
  static constexpr int kGuard = 4;

  explicit StereoBuffer(int frames, float fill = 0.0f)
      : frames(frames), left(frames + kGuard, kCanary), right(frames + kGuard, kCanary) {
    std::fill_n(left.begin(), frames, fill);
    std::fill_n(right.begin(), frames, fill);
  }
  float** channels() {
    pointers[0] = left.data();
    pointers[1] = right.data();
    return pointers;
  }
  bool GuardsIntact() const {
    for (int i = frames; i < frames + kGuard; ++i) {
      if (left[i] != kCanary || right[i] != kCanary) return false;
    }
    return true;
  }

  int frames;
  std::vector<float> left;
  std::vector<float> right;
  float* pointers[2];
};

/// A deterministic test signal: different tones on the two channels.
StereoBuffer Signal(int frames) {
  StereoBuffer b(frames);
  for (int i = 0; i < frames; ++i) {
    b.left[i] = 0.5f * static_cast<float>(std::sin(0.05 * i));
    b.right[i] = 0.3f * static_cast<float>(std::sin(0.031 * i + 1.0));
  }
  return b;
}

StereoBuffer Render(AStereo& effect, StereoBuffer& in) {
  StereoBuffer out(in.frames, -7.0f);
  effect.processReplacing(in.channels(), out.channels(), in.frames);
  EXPECT_TRUE(out.GuardsIntact());
  return out;
}

void SetAll(AStereo& effect, std::initializer_list<float> values) {
  VstInt32 i = 0;
  for (float v : values) effect.setParameter(i++, v);
}

/// Records what the effect tells its editor.
class FakeStereoEditor : public EffectEditor, public StereoEditorPort {
 public:
  VstInt32 getRect(ERect**) override { return 0; }
  VstInt32 open(void*) override { return 1; }
  void close() override {}
  void idle() override {}
  void update() override {}
  void postUpdate() override {}
  VstInt32 onKeyDown(VstKeyCode&) override { return 0; }
  VstInt32 onKeyUp(VstKeyCode&) override { return 0; }
  VstInt32 setKnobMode(VstInt32) override { return 0; }

  void setParameter(VstInt32 index, float value) override { shown.push_back({index, value}); }
  bool ViewsReady() const override { return ready; }
  void SetOutputLevels(float left, float right, float seconds) override {
    levels.push_back({left, right, seconds});
  }

  bool ready = true;
  std::vector<std::pair<VstInt32, float>> shown;
  struct Levels {
    float left, right, seconds;
  };
  std::vector<Levels> levels;
};

TEST(StereoEffect, IdentityAsTheHostSeesIt) {
  AStereo effect(nullptr);
  const AEffect* e = effect.getAeffect();
  EXPECT_EQ(e->numInputs, 2);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->numPrograms, 20);
  EXPECT_EQ(e->numParams, 6);
  EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks);
  EXPECT_EQ(e->uniqueID, FourCharCode('V', 'R', 'P', 'L'));
  char text[64];
  EXPECT_TRUE(effect.getEffectName(text));
  EXPECT_STREQ(text, "Panoravell");
  EXPECT_TRUE(effect.getVendorString(text));
  EXPECT_STREQ(text, "Vorel Audio");
  EXPECT_TRUE(effect.getProductString(text));
  EXPECT_STREQ(text, "Vorel Audio - Panoravell");
  EXPECT_EQ(effect.getVendorVersion(), 1000);
  EXPECT_EQ(effect.getPlugCategory(), 1);
  EXPECT_STREQ(ProductName(), "Panoravell");
  EXPECT_STREQ(ProductVersion(), "2.2");
}

TEST(StereoEffect, NamesAndLabels) {
  AStereo effect(nullptr);
  const char* names[] = {"Width", "Resolution", "LinearWidth", "Invert", "Shift", "Dynamics"};
  const char* labels[] = {" Width",        " Resolution",  " Linear Width",
                          " Phase Invert", " Phase Shift", " Dynamics"};
  for (VstInt32 i = 0; i < 6; ++i) {
    char text[64] = {};
    effect.getParameterName(i, text);
    EXPECT_STREQ(text, names[i]);
    effect.getParameterLabel(i, text);
    EXPECT_STREQ(text, labels[i]);
  }
  char untouched[8] = "keep";
  effect.getParameterName(6, untouched);
  effect.getParameterLabel(-1, untouched);
  effect.getParameterDisplay(6, untouched);
  EXPECT_STREQ(untouched, "keep");
  EXPECT_EQ(effect.getParameter(6), 0.0f);
}

TEST(StereoEffect, StartsOnTheFirstFactoryProgram) {
  AStereo effect(nullptr);
  EXPECT_EQ(effect.getProgram(), 0);
  char name[32];
  effect.getProgramName(name);
  EXPECT_STREQ(name, "On The Perc");
  const float expected[] = {1.0f, 8.0f / 9.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(effect.getParameter(i), expected[i]) << i;
  EXPECT_EQ(effect.stageCount(), 9);
  const char* factory[] = {"On The Perc",  "Pads Only", "Phased Out", "Spectral Shifter",
                           "Subtle",       "Tweak",     "Up To 11",   "Wide & Compatible",
                           "Wider Shifter"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ProgramName(effect, i), factory[i]);
  for (int i = 9; i < 20; ++i) EXPECT_EQ(ProgramName(effect, i), "Default");
  char text[8] = "keep";
  EXPECT_FALSE(effect.getProgramNameIndexed(0, 20, text));
  EXPECT_FALSE(effect.getProgramNameIndexed(0, -1, text));
  EXPECT_STREQ(text, "keep");
}

TEST(StereoEffect, AppliedProgramsMatchTheFactoryTable) {
  const struct {
    int stages;
    float resolution;
    const char* linearWidth;
    const char* invert;
    int delay;
  } rows[] = {
      {9, 8.0f / 9, "200%", "Off", 0}, {7, 6.0f / 9, "200%", "On", 694},
      {8, 7.0f / 9, "10%", "On", 0},   {8, 7.0f / 9, "100%", "Off", 0},
      {4, 3.0f / 9, "152%", "Off", 0}, {1, 0.0f, "169%", "Off", 58},
      {10, 1.0f, "200%", "On", 1024},  {9, 8.0f / 9, "200%", "Off", 0},
      {8, 7.0f / 9, "200%", "On", 0},  {5, 4.0f / 9, "100%", "Off", 0},
  };
  AStereo effect(nullptr);
  for (int pass = 0; pass < 2; ++pass) {  // re-applying a program must not change it
    for (int slot = 0; slot < 20; ++slot) {
      const auto& row = rows[std::min(slot, 9)];
      effect.setProgram(slot);
      StereoBuffer none(0);
      effect.processReplacing(none.channels(), none.channels(), 0);
      EXPECT_EQ(effect.getProgram(), slot);
      EXPECT_EQ(effect.stageCount(), row.stages) << slot;
      EXPECT_EQ(Display(effect, kParamResolution), std::to_string(row.stages)) << slot;
      EXPECT_EQ(effect.getParameter(kParamResolution), row.resolution) << slot;
      EXPECT_EQ(Display(effect, kParamLinearWidth), row.linearWidth) << slot;
      EXPECT_EQ(Display(effect, kParamInvert), row.invert) << slot;
      EXPECT_EQ(effect.dsp()->main.shift.delay(), row.delay) << slot;
      EXPECT_EQ(effect.dsp()->main.setting.stages, row.stages) << slot;
    }
  }
  effect.setProgram(4);
  EXPECT_EQ(Display(effect, kParamWidth), "0.615499");
  EXPECT_EQ(Display(effect, kParamDynamics), "0.345800");
}

TEST(StereoEffect, ParameterValuesAndDerivedSettings) {
  const struct {
    VstInt32 index;
    float value;
    float readBack;
    const char* display;
  } cases[] = {
      {kParamResolution, 0.5f, 4.0f / 9, "5"},   {kParamResolution, 0.44444f, 3.0f / 9, "4"},
      {kParamResolution, 0.0f, 0.0f, "1"},       {kParamResolution, 1.0f, 1.0f, "10"},
      {kParamInvert, 0.5f, 0.5f, "Off"},         {kParamInvert, 0.51f, 0.51f, "On"},
      {kParamLinearWidth, 0.0f, 0.0f, "0%"},     {kParamLinearWidth, 0.5f, 0.5f, "100%"},
      {kParamLinearWidth, 1.0f, 1.0f, "200%"},   {kParamWidth, 0.25f, 0.25f, "0.250000"},
      {kParamShift, 0.999f, 0.999f, "0.999000"},
  };
  for (const auto& c : cases) {
    AStereo effect(nullptr);
    effect.setParameter(c.index, c.value);
    EXPECT_EQ(effect.getParameter(c.index), c.readBack) << c.index << " " << c.value;
    EXPECT_EQ(Display(effect, c.index), c.display) << c.index << " " << c.value;
  }
}

TEST(StereoEffect, ShiftSetsTheRightChannelDelay) {
  const struct {
    float value;
    int delay;
  } cases[] = {{1.0f, 1024}, {0.999f, 1022}, {0.0f, 0}, {0.5f, 512}};
  for (const auto& c : cases) {
    AStereo effect(nullptr);
    effect.setParameter(kParamShift, c.value);
    StereoBuffer none(0);
    effect.processReplacing(none.channels(), none.channels(), 0);
    EXPECT_EQ(effect.dsp()->main.shift.delay(), c.delay) << c.value;
  }
}

TEST(StereoEffect, HostValuesOutsideTheRangeStayBounded) {
  const float wild[] = {kNaN, kInf, -kInf, -5.0f, 20.0f, 1e30f, -1e30f};
  for (float v : wild) {
    AStereo effect(nullptr);
    for (VstInt32 i = 0; i < 6; ++i) effect.setParameter(i, v);
    EXPECT_GE(effect.stageCount(), 1) << v;
    EXPECT_LE(effect.stageCount(), 10) << v;
    const float width = effect.getParameter(kParamWidth);
    EXPECT_TRUE(width == v || (std::isnan(width) && std::isnan(v))) << "stored as received";
    EXPECT_LE(Display(effect, kParamLinearWidth).size(), 8u) << v;

    StereoBuffer in = Signal(3000);
    StereoBuffer out = Render(effect, in);
    EXPECT_GE(effect.dsp()->main.shift.delay(), 0);
    EXPECT_LE(effect.dsp()->main.shift.delay(), 1024);

    // Once the host sends sane values again, the output is finite.
    SetAll(effect, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    out = Render(effect, in);
    for (int i = 0; i < in.frames; ++i) {
      ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
          << "value " << v << " frame " << i;
    }
  }
}

TEST(StereoEffect, ProgramEditsLiveInTheSlot) {
  AStereo effect(nullptr);
  effect.setProgram(3);
  effect.setParameter(kParamWidth, 0.25f);
  effect.setProgram(0);
  EXPECT_EQ(effect.getParameter(kParamWidth), 1.0f);
  effect.setProgram(3);
  EXPECT_EQ(effect.getParameter(kParamWidth), 0.25f);
}

TEST(StereoEffect, SelectingAnInvalidProgramChangesNothing) {
  AStereo effect(nullptr);
  effect.setProgram(2);
  for (VstInt32 p : {-1, 20, 1000}) {
    effect.setProgram(p);
    EXPECT_EQ(effect.getProgram(), 2);
  }
}

TEST(StereoEffect, ProgramNamesAreCutAt24Characters) {
  AStereo effect(nullptr);
  char longName[] = "abcdefghijklmnopqrstuvwxyz1234";
  effect.setProgramName(longName);
  char name[64];
  effect.getProgramName(name);
  EXPECT_STREQ(name, "abcdefghijklmnopqrstuvwx");
  char shortName[] = "Mine";
  effect.setProgramName(shortName);
  effect.getProgramName(name);
  EXPECT_STREQ(name, "Mine");
  EXPECT_EQ(ProgramName(effect, 0), "Mine");
}

TEST(StereoEffect, EditorSeesTheValueAsReceived) {
  AStereo effect(nullptr);
  auto* editor = new FakeStereoEditor;
  effect.AttachEditor(editor, editor);
  effect.setParameter(kParamResolution, 0.5f);
  ASSERT_EQ(editor->shown.size(), 1u);
  EXPECT_EQ(editor->shown[0].first, kParamResolution);
  EXPECT_EQ(editor->shown[0].second, 0.5f);
  EXPECT_EQ(effect.getParameter(kParamResolution), 4.0f / 9);

  editor->shown.clear();
  effect.ApplyCurrentProgram();
  ASSERT_EQ(editor->shown.size(), 6u);
  for (VstInt32 i = 0; i < 6; ++i) EXPECT_EQ(editor->shown[i].first, i);
}

TEST(StereoProcessing, WidthZeroPassesTheInputThrough) {
  AStereo effect(nullptr);
  SetAll(effect, {0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f});
  StereoBuffer in = Signal(2000);
  StereoBuffer out = Render(effect, in);
  for (int i = 0; i < in.frames; ++i) {
    ASSERT_NEAR(out.left[i], in.left[i], 1e-7f) << i;
    ASSERT_NEAR(out.right[i], in.right[i], 1e-7f) << i;
  }
}

TEST(StereoProcessing, LinearWidthZeroGivesTheMidOnBothSides) {
  AStereo effect(nullptr);
  SetAll(effect, {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f});
  StereoBuffer in = Signal(3000);
  StereoBuffer out = Render(effect, in);
  for (int i = 0; i < in.frames; ++i) ASSERT_EQ(out.left[i], out.right[i]) << i;
}

TEST(StereoProcessing, InvertNegatesTheRightChannel) {
  AStereo effect(nullptr);
  SetAll(effect, {0.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f});
  StereoBuffer in = Signal(2000);
  StereoBuffer out = Render(effect, in);
  for (int i = 0; i < in.frames; ++i) {
    ASSERT_NEAR(out.left[i], in.left[i], 1e-7f) << i;
    ASSERT_NEAR(out.right[i], -in.right[i], 1e-7f) << i;
  }
}

TEST(StereoProcessing, FullShiftDelaysTheRightChannelBy1024Frames) {
  AStereo effect(nullptr);
  SetAll(effect, {0.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f});
  StereoBuffer in = Signal(3000);
  StereoBuffer out = Render(effect, in);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(out.right[i], 0.0f) << i;
  for (int i = 1024; i < in.frames; ++i) ASSERT_NEAR(out.right[i], in.right[i - 1024], 1e-7f) << i;
  for (int i = 0; i < in.frames; ++i) ASSERT_NEAR(out.left[i], in.left[i], 1e-7f) << i;
}

TEST(StereoProcessing, EmptyBlockWritesNothingAndRunsNoDrift) {
  AStereo effect(nullptr);
  auto* editor = new FakeStereoEditor;
  effect.AttachEditor(editor, editor);
  StereoBuffer in(0);
  StereoBuffer out(0);
  effect.processReplacing(in.channels(), out.channels(), 0);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(effect.dsp()->main.countdown, 0);
  ASSERT_EQ(editor->levels.size(), 1u);
  EXPECT_EQ(editor->levels[0].left, 0.0f);
  EXPECT_EQ(editor->levels[0].right, 0.0f);
  EXPECT_EQ(editor->levels[0].seconds, 0.0f);
}

TEST(StereoProcessing, DriftRunsEvery1029FramesAcrossBlocks) {
  // After f frames the countdown stands at 1028 - ((f - 1) mod 1029).
  const std::vector<std::vector<int>> splits = {
      {1}, {1029}, {1030}, {512, 512, 5, 1}, {1, 1, 1, 3000}, {4096}};
  for (const auto& blocks : splits) {
    AStereo effect(nullptr);
    int total = 0;
    for (int frames : blocks) {
      StereoBuffer in = Signal(frames);
      Render(effect, in);
      total += frames;
    }
    EXPECT_EQ(effect.dsp()->main.countdown, 1028 - (total - 1) % 1029) << total;
  }
}

TEST(StereoProcessing, FirstDriftAfterAChangePicksTargetsWithoutRetuning) {
  AStereo effect(nullptr);
  SetAll(effect, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f});
  StereoBuffer none(0);
  effect.processReplacing(none.channels(), none.channels(), 0);
  const SignalPath& dsp = effect.dsp()->main;
  const std::vector<float> passBefore(std::begin(dsp.bandPass.a1), std::end(dsp.bandPass.a1));
  const std::vector<float> rejectBefore(std::begin(dsp.bandReject.a1), std::end(dsp.bandReject.a1));
  float targetBefore[2][kMaxStages];
  std::memcpy(targetBefore, dsp.target, sizeof targetBefore);
  StereoBuffer one = Signal(1);
  Render(effect, one);
  int newTargets = 0;
  for (int ch = 0; ch < 2; ++ch) {
    for (int m = 0; m < 10; ++m) {
      EXPECT_EQ(dsp.bandPass.a1[2 * m + ch], passBefore[2 * m + ch]);
      EXPECT_EQ(dsp.bandReject.a1[2 * m + ch], rejectBefore[2 * m + ch]);
      if (m == 0) continue;
      newTargets += dsp.target[ch][m] != targetBefore[ch][m];
      // Each new target lies between its neighbours' targets.
      EXPECT_LE(dsp.target[ch][m], dsp.target[ch][m - 1]) << ch << " " << m;
      EXPECT_GE(dsp.target[ch][m], targetBefore[ch][std::min(m + 1, 9)]) << ch << " " << m;
    }
  }
  EXPECT_GT(newTargets, 0);
}

TEST(StereoProcessing, BandsWanderOnlyWithDynamicsAndMoreThanOneStage) {
  const struct {
    float resolution;
    float dynamics;
    bool wanders;
  } cases[] = {{0.0f, 1.0f, false}, {1.0f, 0.0f, false}, {1.0f, 1.0f, true}};
  for (const auto& c : cases) {
    AStereo effect(nullptr);
    SetAll(effect, {1.0f, c.resolution, 0.5f, 0.0f, 0.0f, c.dynamics});
    StereoBuffer first = Signal(1);
    Render(effect, first);
    float before[2][10];
    for (int ch = 0; ch < 2; ++ch)
      for (int m = 0; m < effect.stageCount(); ++m) {
        float w;
        ReadBandPass(Coefficients(effect.dsp()->main.bandPass, 2 * m + ch), before[ch][m], w);
      }
    StereoBuffer in = Signal(1029 * 5);
    StereoBuffer out = Render(effect, in);
    bool moved = false;
    for (int ch = 0; ch < 2; ++ch)
      for (int m = 0; m < effect.stageCount(); ++m) {
        float f, w;
        ReadBandPass(Coefficients(effect.dsp()->main.bandPass, 2 * m + ch), f, w);
        moved = moved || std::fabs(f - before[ch][m]) > 1e-6f;
      }
    EXPECT_EQ(moved, c.wanders) << c.resolution << " " << c.dynamics;
  }
}

TEST(StereoProcessing, DriftKeepsEachRejectFilterOnTheBandItPairsWith) {
  // Each channel rejects the bands the other gains: the right reject at j
  // sits on the left band-pass at j, the left reject at j + 1 on the right
  // band-pass at j. Moving a band must move its partner too, or the two
  // filters part and ring at every parameter change.
  for (const float resolution : {1.0f / 9.0f, 4.0f / 9.0f, 1.0f}) {
    for (const float dynamics : {0.0f, 1.0f}) {
      AStereo effect(nullptr);
      SetAll(effect, {1.0f, resolution, 0.5f, 0.0f, 0.0f, dynamics});
      StereoBuffer in = Signal(1029 * 4 + 1);
      Render(effect, in);
      const SignalPath& dsp = effect.dsp()->main;
      const int n = effect.stageCount();
      for (int j = 0; j < n; ++j) {
        SCOPED_TRACE(::testing::Message() << n << " stages, dynamics " << dynamics << ", j " << j);
        EXPECT_EQ(dsp.bandReject.a1[2 * j + 1], dsp.bandPass.a1[2 * j]);
        if (j + 1 < n) {
          EXPECT_EQ(dsp.bandReject.a1[2 * (j + 1)], dsp.bandPass.a1[2 * j + 1]);
        }
      }
    }
  }
}

TEST(StereoProcessing, NewStageCountStartsTheFiltersFromSilence) {
  AStereo effect(nullptr);
  SetAll(effect, {1.0f, 2.0f / 9.0f, 0.5f, 0.0f, 0.0f, 0.0f});
  StereoBuffer in = Signal(600);
  Render(effect, in);
  // The same count again keeps the histories; a new one clears them.
  effect.setParameter(kParamResolution, 2.0f / 9.0f);
  StereoBuffer none(0);
  effect.processReplacing(none.channels(), none.channels(), 0);
  EXPECT_NE(effect.dsp()->main.bandPass.y1[0], 0.0f);
  effect.setParameter(kParamResolution, 3.0f / 9.0f);
  effect.processReplacing(none.channels(), none.channels(), 0);
  for (const FilterBank* bank : {&effect.dsp()->main.bandReject, &effect.dsp()->main.bandPass}) {
    for (int lane = 0; lane < 2 * kMaxStages; ++lane) {
      EXPECT_EQ(bank->x1[lane], 0.0f) << lane;
      EXPECT_EQ(bank->x2[lane], 0.0f) << lane;
      EXPECT_EQ(bank->y1[lane], 0.0f) << lane;
      EXPECT_EQ(bank->y2[lane], 0.0f) << lane;
    }
  }
}

TEST(StereoProcessing, ValuesSentAgainAsTheyAreChangeNothing) {
  // Hosts that automate send every value before every block, and the editor
  // sends all six when it opens: with the bands wandering, none of that may
  // change a single sample. Resolution comes back either as the effect wrote
  // it or as the host first sent it.
  const struct {
    const char* what;
    std::function<void(AStereo&)> resend;
  } cases[] = {
      {"nothing", [](AStereo&) {}},
      {"every value as read back",
       [](AStereo& e) {
         for (VstInt32 i = 0; i < kNumParams; ++i) e.setParameter(i, e.getParameter(i));
       }},
      {"the whole program", [](AStereo& e) { e.ApplyCurrentProgram(); }},
      {"Resolution as first sent", [](AStereo& e) { e.setParameter(kParamResolution, 0.99f); }},
  };
  std::vector<float> first;
  for (const auto& c : cases) {
    NoiseStateLeft().store(kNoiseSeedLeft);
    NoiseStateRight().store(kNoiseSeedRight);
    RandomState().store(kRandomSeed);
    AStereo effect(nullptr);
    effect.setProgram(6);
    effect.setParameter(kParamResolution, 0.99f);
    StereoBuffer in = Signal(512);
    std::vector<float> all;
    for (int block = 0; block < 40; ++block) {
      c.resend(effect);
      StereoBuffer out = Render(effect, in);
      all.insert(all.end(), out.left.begin(), out.left.begin() + in.frames);
      all.insert(all.end(), out.right.begin(), out.right.begin() + in.frames);
    }
    if (first.empty()) {
      first = all;
      continue;
    }
    ASSERT_EQ(all.size(), first.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      ASSERT_EQ(std::memcmp(&all[i], &first[i], sizeof(float)), 0) << c.what << ", sample " << i;
    }
  }
}

TEST(StereoProcessing, OutputInPlaceOfTheInputIsTheSame) {
  // Hosts may hand the same buffers in and out, also while a change fades.
  std::vector<float> results[2];
  for (bool inPlace : {false, true}) {
    NoiseStateLeft().store(kNoiseSeedLeft);
    NoiseStateRight().store(kNoiseSeedRight);
    RandomState().store(kRandomSeed);
    AStereo effect(nullptr);
    effect.setProgram(6);
    for (int block = 0; block < 24; ++block) {
      if (block % 3 == 1) effect.setParameter(kParamWidth, block % 2 == 0 ? 0.2f : 0.9f);
      if (block == 7) effect.setParameter(kParamResolution, 0.3f);
      StereoBuffer in = Signal(333);
      StereoBuffer separate(in.frames);
      StereoBuffer& out = inPlace ? in : separate;
      effect.processReplacing(in.channels(), out.channels(), in.frames);
      results[inPlace].insert(results[inPlace].end(), out.left.begin(), out.left.end());
      results[inPlace].insert(results[inPlace].end(), out.right.begin(), out.right.end());
    }
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (std::size_t i = 0; i < results[0].size(); ++i) {
    ASSERT_EQ(std::memcmp(&results[0][i], &results[1][i], sizeof(float)), 0) << i;
  }
}

TEST(StereoProcessing, ARateChangeDuringAFadeKeepsToTheHostsBuffers) {
  // The fade that runs keeps the length it started with: at a lower rate it
  // would otherwise already be past its end, and the block past its frames.
  AStereo effect(nullptr);
  effect.setProgram(0);
  effect.setSampleRate(96000.0f);
  StereoBuffer in = Signal(1024);
  Render(effect, in);
  effect.setParameter(kParamWidth, 0.3f);
  Render(effect, in);
  effect.setSampleRate(22050.0f);
  for (int block = 0; block < 4; ++block) {
    StereoBuffer out = Render(effect, in);
    for (int i = 0; i < out.frames; ++i) {
      ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    }
  }
}

TEST(StereoProcessing, NonFiniteInputDoesNotPoisonLaterOutput) {
  AStereo effect(nullptr);
  effect.setProgram(6);
  StereoBuffer in = Signal(2000);
  in.left[10] = kNaN;
  in.right[11] = kInf;
  in.left[12] = -kInf;
  StereoBuffer out = Render(effect, in);
  for (int i = 0; i < in.frames; ++i) {
    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
  }
}

TEST(StereoProcessing, AccumulatingProcessAddsToTheOutput) {
  AStereo replacing(nullptr);
  AStereo accumulating(nullptr);
  StereoBuffer in = Signal(1500);
  StereoBuffer expected = Render(replacing, in);
  StereoBuffer out(in.frames, 0.25f);
  accumulating.process(in.channels(), out.channels(), in.frames);
  EXPECT_TRUE(out.GuardsIntact());
  // The two effects draw different noise from the shared generator; that is
  // far below the tolerance.
  for (int i = 0; i < in.frames; ++i) {
    ASSERT_NEAR(out.left[i], expected.left[i] + 0.25f, 1e-6f) << i;
    ASSERT_NEAR(out.right[i], expected.right[i] + 0.25f, 1e-6f) << i;
  }
  EXPECT_EQ(accumulating.dsp()->main.countdown, replacing.dsp()->main.countdown);
}

TEST(StereoProcessing, MetersGetPeaksAndBlockDuration) {
  const struct {
    float sampleRate;
    float seconds;
  } cases[] = {{44100.0f, 441.0f / 44100.0f}, {0.0f, 0.0f}, {-48000.0f, 0.0f}, {kNaN, 0.0f}};
  for (const auto& c : cases) {
    AStereo effect(nullptr);
    auto* editor = new FakeStereoEditor;
    effect.AttachEditor(editor, editor);
    effect.setSampleRate(c.sampleRate);
    SetAll(effect, {0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f});
    StereoBuffer in(441);
    in.left[100] = -0.75f;
    in.right[200] = 0.5f;
    Render(effect, in);
    ASSERT_EQ(editor->levels.size(), 1u);
    EXPECT_NEAR(editor->levels[0].left, 0.75f, 1e-6f);
    EXPECT_NEAR(editor->levels[0].right, 0.5f, 1e-6f);
    EXPECT_EQ(editor->levels[0].seconds, c.seconds) << c.sampleRate;

    editor->ready = false;
    Render(effect, in);
    EXPECT_EQ(editor->levels.size(), 1u);
  }
}

TEST(StereoProcessing, AccumulatingProcessShowsTheMetersTheBlocksPeakAndLength) {
  AStereo effect(nullptr);
  auto* editor = new FakeStereoEditor;
  effect.AttachEditor(editor, editor);
  effect.setSampleRate(44100.0f);
  SetAll(effect, {0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f});
  StereoBuffer in(441);
  in.left[100] = -0.75f;
  in.right[200] = 0.5f;
  StereoBuffer out(441);
  effect.process(in.channels(), out.channels(), in.frames);
  ASSERT_FALSE(editor->levels.empty());
  float left = 0.0f;
  float right = 0.0f;
  float seconds = 0.0f;
  for (const auto& level : editor->levels) {
    left = std::max(left, level.left);
    right = std::max(right, level.right);
    seconds += level.seconds;
  }
  EXPECT_NEAR(left, 0.75f, 1e-6f);
  EXPECT_NEAR(right, 0.5f, 1e-6f);
  EXPECT_NEAR(seconds, 441.0f / 44100.0f, 1e-6f);
}

TEST(StereoNoise, FirstValuesAfterLoad) {
  std::uint32_t left = kNoiseSeedLeft;
  std::uint32_t right = kNoiseSeedRight;
  auto bits = [](float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  EXPECT_EQ(bits(NoiseStep(left)), 0x1E1F0000u);
  EXPECT_EQ(bits(NoiseStep(right)), 0x1E450000u);
  EXPECT_EQ(bits(NoiseStep(right)), 0x9E200000u);
  EXPECT_NEAR(std::fabs(NoiseStep(left)), 1e-20f, 1e-20f);
}

TEST(StereoNoise, EffectsShareTheGenerator) {
  AStereo a(nullptr);
  AStereo b(nullptr);
  StereoBuffer in = Signal(10);
  const std::uint32_t start = NoiseStateLeft().load();
  Render(a, in);
  Render(b, in);
  std::uint32_t expected = start;
  for (int i = 0; i < 20; ++i) NoiseStep(expected);
  EXPECT_EQ(NoiseStateLeft().load(), expected);
}

TEST(StereoNoise, RandomDrawsFollowTheLinearCongruence) {
  std::uint32_t state = kRandomSeed;
  EXPECT_EQ(RandomStep(state), 41u);
  EXPECT_EQ(RandomStep(state), 18467u);
  EXPECT_EQ(RandomStep(state), 6334u);
}

}  // namespace
}  // namespace panoravell
