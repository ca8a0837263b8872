#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/EffectBase.h"

namespace panoravell {
namespace {

struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
  float parameterSeen;  ///< the effect's parameter 0 at the time of the call
};

/// A scripted host: records every call and answers from a table.
struct FakeHost {
  std::vector<HostCall> calls;
  VstIntPtr versionAnswer = 2400;
  VstIntPtr canDoAnswer = 0;
  VstIntPtr otherAnswer = 0;
};

FakeHost* gHost = nullptr;

VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*,
                       float opt) {
  const float seen = effect != nullptr ? effect->getParameter(effect, 0) : 0.0f;
  gHost->calls.push_back({opcode, index, value, opt, seen});
  switch (opcode) {
    case audioMasterVersion: return gHost->versionAnswer;
    case audioMasterCanDo: return gHost->canDoAnswer;
    default: return gHost->otherAnswer;
  }
}

/// A minimal effect on the base layer that records what the layer calls.
class ProbeEffect : public EffectExtended {
 public:
  ProbeEffect(audioMasterCallback host, bool* destroyed = nullptr)
      : EffectExtended(host, 4, 2), destroyed_(destroyed) {}
  ~ProbeEffect() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  void process(float**, float**, VstInt32) override {}
  void setParameter(VstInt32 index, float value) override {
    if (index == 0) parameter = value;
  }
  float getParameter(VstInt32 index) override { return index == 0 ? parameter : 0.0f; }
  void resume() override { ++resumes; }
  void suspend() override { ++suspends; }
  float getVu() override { return vu; }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return getAeffect()->dispatcher(getAeffect(), opcode, index, value, ptr, opt);
  }

  float parameter = 0.0f;
  float vu = 0.0f;
  int resumes = 0;
  int suspends = 0;

 private:
  bool* destroyed_;
};

class FakeEditor : public EffectEditor {
 public:
  explicit FakeEditor(bool* destroyed) : destroyed_(destroyed) {}
  ~FakeEditor() override { *destroyed_ = true; }
  VstInt32 getRect(ERect** rect) override {
    *rect = &rect_;
    return 1;
  }
  VstInt32 open(void* parent) override {
    openedWith = parent;
    return 1;
  }
  void close() override { ++closes; }
  void idle() override { ++idles; }
  void update() override {}
  void postUpdate() override {}
  VstInt32 onKeyDown(VstKeyCode& key) override {
    lastKey = key;
    return keyDownAnswer;
  }
  VstInt32 onKeyUp(VstKeyCode& key) override {
    lastKey = key;
    return keyUpAnswer;
  }
  VstInt32 setKnobMode(VstInt32 mode) override {
    knobMode = mode;
    return 1;
  }

  void* openedWith = nullptr;
  int closes = 0;
  int idles = 0;
  VstInt32 knobMode = -1;
  VstKeyCode lastKey{};
  VstInt32 keyDownAnswer = 1;
  VstInt32 keyUpAnswer = 0;

 private:
  ERect rect_{0, 0, 10, 20};
  bool* destroyed_;
};

class EffectBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { gHost = &host; }
  void TearDown() override { gHost = nullptr; }
  FakeHost host;
};

std::string Float2String(float value) {
  ProbeEffect effect(nullptr);
  char text[32];
  std::memset(text, 'x', sizeof text);
  effect.float2string(value, text);
  return text;
}

TEST(Float2String, WritesEightCharactersWithTheFractionCut) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.5f, "0.500000"},
      {12.25f, "12.25000"},
      {-0.5f, "-0.50000"},
      {1234567.5f, "1234567."},
      {0.0f, "0.000000"},
      {0.75f, "0.750000"},
      {1.0f, "1.000000"},
      {0.6155f, "0.615499"},
      {0.3458f, "0.345800"},
      {-12345678.0f, "Huge!"},
      {123456789.0f, "Huge!"},
      {9999999.0f, "9999999."},
      {std::numeric_limits<float>::infinity(), "Huge!"},
      {-std::numeric_limits<float>::infinity(), "Huge!"},
      {std::numeric_limits<float>::quiet_NaN(), "Huge!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Float2String(c.value), c.text) << "value " << c.value;
  }
}

TEST(NumberTexts, DecibelsHertzMillisecondsAndIntegers) {
  ProbeEffect effect(nullptr);
  char text[32];
  effect.dB2string(0.0f, text);
  EXPECT_STREQ(text, "-oo");
  effect.dB2string(1.0f, text);
  EXPECT_STREQ(text, "0.000000");
  effect.Hz2string(0.0f, text);
  EXPECT_STREQ(text, "0.000000");
  effect.Hz2string(441.0f, text);
  EXPECT_STREQ(text, "100.0000");
  effect.ms2string(44100.0f, text);
  EXPECT_STREQ(text, "1000.000");
  effect.long2string(42, text);
  EXPECT_STREQ(text, "     42");
  effect.long2string(100000000, text);
  EXPECT_STREQ(text, "Huge!");
}

TEST_F(EffectBaseTest, RecordStartsWithTheLayersDefaults) {
  ProbeEffect effect(HostCallback);
  const AEffect* e = effect.getAeffect();
  EXPECT_EQ(e->magic, FourCharCode('V', 's', 't', 'P'));
  EXPECT_EQ(e->numInputs, 1);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->flags, 0);
  EXPECT_EQ(e->ioRatio, 1.0f);
  EXPECT_EQ(e->uniqueID, 0x4e6f4566);
  EXPECT_EQ(e->version, 1);
  EXPECT_EQ(e->object, &effect);
  EXPECT_EQ(e->numPrograms, 4);
  EXPECT_EQ(e->numParams, 2);
}

TEST_F(EffectBaseTest, DispatcherAnswersDefaults) {
  ProbeEffect effect(HostCallback);
  char canDoText[] = "sizeWindow";
  char bypassText[] = "bypass";
  const struct {
    VstInt32 opcode;
    VstIntPtr value;
    void* ptr;
    VstIntPtr answer;
  } cases[] = {
      {effIdentify, 0, nullptr, 0x4e764566},
      {effGetVstVersion, 0, nullptr, 2300},
      {effKeysRequired, 0, nullptr, 1},
      {effGetCurrentMidiProgram, 0, nullptr, -1},
      {effSetTotalSampleToProcess, 1234, nullptr, 1234},
      {effCanDo, 0, canDoText, 0},
      {effCanDo, 0, bypassText, 0},
      {effGetNumProgramCategories, 0, nullptr, 1},
      {effCanBeAutomated, 0, nullptr, 1},
      {effConnectInput, 1, nullptr, 1},
      {effConnectOutput, 0, nullptr, 1},
      {effSetBlockSizeAndSampleRate, 256, nullptr, 1},
      {effGetPlugCategory, 0, nullptr, 0},
      {effGetVu, 0, nullptr, 0},
      {effEditGetRect, 0, nullptr, 0},
      {effEditOpen, 0, nullptr, 0},
      {effEditKeyDown, 0, nullptr, 0},
      {effSetEditKnobMode, 1, nullptr, 0},
      {effBeginSetProgram, 0, nullptr, 0},
      {effGetProgram, 0, nullptr, 0},
      {-1, 0, nullptr, 0},
      {77, 0, nullptr, 0},
      {1000, 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(effect.Dispatch(c.opcode, 0, c.value, c.ptr), c.answer) << "opcode " << c.opcode;
  }
  effect.isSynth(true);
  EXPECT_EQ(effect.Dispatch(effGetPlugCategory), 2);
}

TEST_F(EffectBaseTest, SetProgramIgnoresOutOfRangeValues) {
  ProbeEffect effect(HostCallback);
  for (VstIntPtr value : {VstIntPtr{-1}, VstIntPtr{4}, VstIntPtr{100}}) {
    EXPECT_EQ(effect.Dispatch(effSetProgram, 0, value), 0);
    EXPECT_EQ(effect.Dispatch(effGetProgram), 0);
  }
  effect.Dispatch(effSetProgram, 0, 3);
  EXPECT_EQ(effect.Dispatch(effGetProgram), 3);
}

TEST_F(EffectBaseTest, MainsChangedResumesOnAnyNonZeroValue) {
  ProbeEffect effect(HostCallback);
  effect.Dispatch(effMainsChanged, 0, 1);
  effect.Dispatch(effMainsChanged, 0, 2);
  effect.Dispatch(effMainsChanged, 0, 0);
  EXPECT_EQ(effect.resumes, 2);
  EXPECT_EQ(effect.suspends, 1);
}

TEST_F(EffectBaseTest, VuIsScaledAndTruncated) {
  ProbeEffect effect(HostCallback);
  effect.vu = 0.5f;
  EXPECT_EQ(effect.Dispatch(effGetVu), 16383);
  effect.vu = -0.5f;
  EXPECT_EQ(effect.Dispatch(effGetVu), -16383);
}

TEST_F(EffectBaseTest, SampleRateAndBlockSizeAreStored) {
  ProbeEffect effect(HostCallback);
  EXPECT_EQ(effect.getSampleRate(), 44100.0f);
  EXPECT_EQ(effect.getBlockSize(), 1024);
  effect.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  effect.Dispatch(effSetBlockSize, 0, 64);
  EXPECT_EQ(effect.getSampleRate(), 48000.0f);
  EXPECT_EQ(effect.getBlockSize(), 64);
  effect.Dispatch(effSetBlockSizeAndSampleRate, 0, 128, nullptr, 96000.0f);
  EXPECT_EQ(effect.getSampleRate(), 96000.0f);
  EXPECT_EQ(effect.getBlockSize(), 128);
}

TEST_F(EffectBaseTest, CloseThroughTheRecordDestroysTheEffect) {
  bool destroyed = false;
  auto* effect = new ProbeEffect(HostCallback, &destroyed);
  EXPECT_EQ(effect->dispatcher(effClose, 0, 0, nullptr, 0.0f), 0);
  EXPECT_FALSE(destroyed);
  AEffect* record = effect->getAeffect();
  EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 1);
  EXPECT_TRUE(destroyed);
}

TEST_F(EffectBaseTest, EditorRequestsReachTheEditor) {
  bool editorDestroyed = false;
  {
    ProbeEffect effect(HostCallback);
    auto* editor = new FakeEditor(&editorDestroyed);
    effect.setEditor(editor);
    EXPECT_EQ(effect.getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);

    ERect* rect = nullptr;
    EXPECT_EQ(effect.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 20);
    int parent = 0;
    EXPECT_EQ(effect.Dispatch(effEditOpen, 0, 0, &parent), 1);
    EXPECT_EQ(editor->openedWith, &parent);
    effect.Dispatch(effEditIdle);
    effect.Dispatch(effEditClose);
    EXPECT_EQ(editor->idles, 1);
    EXPECT_EQ(editor->closes, 1);

    EXPECT_EQ(effect.Dispatch(effEditKeyDown, 'a', 0x1234, nullptr, 3.9f), 1);
    EXPECT_EQ(editor->lastKey.character, 'a');
    EXPECT_EQ(editor->lastKey.virt, 0x34);
    EXPECT_EQ(editor->lastKey.modifier, 3);
    EXPECT_EQ(effect.Dispatch(effEditKeyUp, 'b', 7, nullptr, 1.0f), 0);
    EXPECT_EQ(editor->lastKey.character, 'b');
    EXPECT_EQ(effect.Dispatch(effEditKeyDown, 'c', 0, nullptr, std::nanf("")), 1);
    EXPECT_EQ(editor->lastKey.modifier, 0);

    EXPECT_EQ(effect.Dispatch(effSetEditKnobMode, 0, 2), 1);
    EXPECT_EQ(editor->knobMode, 2);

    effect.setEditor(nullptr);
    EXPECT_EQ(effect.getAeffect()->flags & effFlagsHasEditor, 0);
    effect.setEditor(editor);
  }
  EXPECT_TRUE(editorDestroyed);
}

TEST_F(EffectBaseTest, KeysTheEditorDidNotTakeAreLeftToTheHost) {
  bool editorDestroyed = false;
  ProbeEffect effect(HostCallback);
  auto* editor = new FakeEditor(&editorDestroyed);
  effect.setEditor(editor);
  // The toolkit's -1 ("not handled") must not reach the host, which reads
  // any nonzero answer as "the plug-in used the key".
  const struct {
    VstInt32 opcode;
    VstInt32 editorAnswer;
    VstIntPtr hostAnswer;
  } cases[] = {
      {effEditKeyDown, -1, 0}, {effEditKeyUp, -1, 0},  {effEditKeyDown, 0, 0},
      {effEditKeyUp, 0, 0},    {effEditKeyDown, 1, 1}, {effEditKeyUp, 1, 1},
      {effEditKeyDown, 7, 7},  {effEditKeyUp, -2, -2},
  };
  for (const auto& c : cases) {
    editor->keyDownAnswer = c.editorAnswer;
    editor->keyUpAnswer = c.editorAnswer;
    EXPECT_EQ(effect.Dispatch(c.opcode, 'a'), c.hostAnswer)
        << "opcode " << c.opcode << ", editor answered " << c.editorAnswer;
  }
}

TEST_F(EffectBaseTest, WrappersWithoutAHostAnswerNeutrally) {
  ProbeEffect effect(nullptr);
  char text[] = "sizeWindow";
  EXPECT_EQ(effect.getMasterVersion(), 1);
  EXPECT_EQ(effect.canHostDo(text), 0);
  EXPECT_FALSE(effect.sizeWindow(100, 100));
  EXPECT_FALSE(effect.beginEdit(0));
  EXPECT_FALSE(effect.endEdit(0));
  EXPECT_FALSE(effect.closeWindow(nullptr));
  EXPECT_FALSE(effect.isInputConnected(0));
  effect.masterIdle();
  effect.setParameterAutomated(0, 0.25f);
  EXPECT_EQ(effect.parameter, 0.25f);
}

TEST_F(EffectBaseTest, WrappersPassTheirArgumentsToTheHost) {
  ProbeEffect effect(HostCallback);
  char text[] = "sizeWindow";
  host.canDoAnswer = -1;
  EXPECT_EQ(effect.canHostDo(text), 1);
  host.otherAnswer = 1;
  EXPECT_TRUE(effect.sizeWindow(300, 200));
  EXPECT_TRUE(effect.beginEdit(3));
  EXPECT_TRUE(effect.endEdit(3));
  effect.masterIdle();

  const std::vector<std::pair<VstInt32, VstInt32>> expected = {{audioMasterCanDo, 0},
                                                               {audioMasterSizeWindow, 300},
                                                               {audioMasterBeginEdit, 3},
                                                               {audioMasterEndEdit, 3},
                                                               {audioMasterIdle, 0}};
  ASSERT_EQ(host.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(host.calls[i].opcode, expected[i].first);
    EXPECT_EQ(host.calls[i].index, expected[i].second);
  }
  EXPECT_EQ(host.calls[1].value, 200);
}

TEST_F(EffectBaseTest, MasterVersionFallsBackToOne) {
  ProbeEffect effect(HostCallback);
  EXPECT_EQ(effect.getMasterVersion(), 2400);
  host.versionAnswer = 0;
  EXPECT_EQ(effect.getMasterVersion(), 1);
}

TEST_F(EffectBaseTest, AutomationSetsTheParameterBeforeTheHostHears) {
  ProbeEffect effect(HostCallback);
  effect.setParameterAutomated(0, 0.75f);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].opcode, audioMasterAutomate);
  EXPECT_EQ(host.calls[0].opt, 0.75f);
  EXPECT_EQ(host.calls[0].parameterSeen, 0.75f);
}

TEST_F(EffectBaseTest, PinConnectionAndHostUpdates) {
  ProbeEffect effect(HostCallback);
  host.otherAnswer = 0;
  EXPECT_TRUE(effect.isInputConnected(1));
  EXPECT_TRUE(effect.isOutputConnected(1));
  EXPECT_EQ(host.calls.back().value, 1);
  host.otherAnswer = 1;
  EXPECT_FALSE(effect.isInputConnected(1));

  host.otherAnswer = 48000;
  EXPECT_EQ(effect.updateSampleRate(), 48000.0);
  host.otherAnswer = 0;
  EXPECT_EQ(effect.updateSampleRate(), 48000.0);
  host.otherAnswer = 256;
  EXPECT_EQ(effect.updateBlockSize(), 256);
  host.otherAnswer = -5;
  EXPECT_EQ(effect.updateBlockSize(), 256);
}

TEST_F(EffectBaseTest, SpeakerArrangementDefaultClearsBothPointers) {
  ProbeEffect effect(HostCallback);
  int dummy = 0;
  auto* input = reinterpret_cast<VstSpeakerArrangement*>(&dummy);
  auto* output = reinterpret_cast<VstSpeakerArrangement*>(&dummy);
  EXPECT_EQ(
      effect.Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output),
      0);
  EXPECT_EQ(input, nullptr);
  EXPECT_EQ(output, nullptr);
}

}  // namespace
}  // namespace panoravell
