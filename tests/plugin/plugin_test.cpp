// The plug-in as a host sees it: loaded through its exported entry and driven
// only through the record it returns. The same sources run against every
// build of the plug-in; the module's path is the first argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host/PluginLoader.h"

namespace {

std::string gPluginPath;
/// The temporary and settings folders of this process, private to it.
std::string gScratch;
std::unique_ptr<panoravell::host::PluginModule> gModule;

VstIntPtr gVersionAnswer = 2400;
int gAutomateCalls = 0;
std::atomic<int> gDisplayUpdates{0};

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  if (opcode == audioMasterVersion) return gVersionAnswer;
  if (opcode == audioMasterAutomate) ++gAutomateCalls;
  if (opcode == audioMasterUpdateDisplay) ++gDisplayUpdates;
  return 0;
}

#if !defined(_WIN32)
/// While set, over-aligned allocations fail. The effect's signal path is the
/// only over-aligned object the plug-in makes; this executable's allocation
/// functions replace the C++ library's for the loaded module too.
std::atomic<bool> gFailAlignedAllocations{false};
#endif

/// One effect instance, closed through its record when the test ends.
class Instance {
 public:
  Instance() : effect_(gModule->CreateEffect(Host)) {}
  ~Instance() {
    if (effect_ != nullptr) Close();
  }
  AEffect* operator->() const { return effect_; }
  AEffect* get() const { return effect_; }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  std::string Text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
    char text[256] = {};
    Dispatch(opcode, index, value, text);
    return text;
  }
  VstIntPtr Close() {
    const VstIntPtr answer = Dispatch(effClose);
    effect_ = nullptr;
    return answer;
  }

 private:
  AEffect* effect_;
};

void Render(AEffect* effect, std::vector<float>& l, std::vector<float>& r, std::vector<float>& outL,
            std::vector<float>& outR) {
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {outL.data(), outR.data()};
  effect->processReplacing(effect, in, out, static_cast<VstInt32>(l.size()));
}

TEST(Plugin, ExportsAnEntryThatCreatesTheEffect) {
  Instance effect;
  ASSERT_NE(effect.get(), nullptr);
  EXPECT_EQ(effect->magic, FourCharCode('V', 's', 't', 'P'));
  EXPECT_EQ(effect->numInputs, 2);
  EXPECT_EQ(effect->numOutputs, 2);
  EXPECT_EQ(effect->numPrograms, 20);
  EXPECT_EQ(effect->numParams, 6);
  EXPECT_EQ(effect->flags & effFlagsCanReplacing, effFlagsCanReplacing);
  EXPECT_EQ(effect->flags & effFlagsCanMono, 0);
  EXPECT_EQ(effect->uniqueID, FourCharCode('V', 'R', 'P', 'L'));
  EXPECT_EQ(effect->ioRatio, 1.0f);
  EXPECT_NE(effect->processReplacing, nullptr);
  EXPECT_NE(effect->process, nullptr);
}

TEST(Plugin, RefusesAHostThatAnswersNoVersion) {
  gVersionAnswer = 0;
  AEffect* effect = gModule->CreateEffect(Host);
  gVersionAnswer = 2400;
  EXPECT_EQ(effect, nullptr);
}

TEST(Plugin, RefusesAnEffectWithoutItsSignalPath) {
#if defined(_WIN32)
  GTEST_SKIP() << "the DLL carries its own allocator";
#else
  gFailAlignedAllocations = true;
  AEffect* effect = gModule->CreateEffect(Host);
  gFailAlignedAllocations = false;
  EXPECT_EQ(effect, nullptr) << "a silent effect was handed out";
  if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  Instance next;
  EXPECT_NE(next.get(), nullptr) << "one failure must not refuse later effects";
  std::ifstream report(gScratch + "/Vorel exception.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("Exception context 'AStereo::Init'."), std::string::npos) << text;
#endif
}

TEST(Plugin, AnswersIdentityRequests) {
  Instance effect;
  EXPECT_EQ(effect.Text(effGetEffectName), "Panoravell");
  EXPECT_EQ(effect.Text(effGetVendorString), "Vorel Audio");
  EXPECT_EQ(effect.Text(effGetProductString), "Vorel Audio - Panoravell");
  char text[] = "sizeWindow";
  const struct {
    VstInt32 opcode;
    VstIntPtr value;
    void* ptr;
    VstIntPtr answer;
  } cases[] = {
      {effGetVendorVersion, 0, nullptr, 1000},
      {effGetPlugCategory, 0, nullptr, 1},
      {effGetVstVersion, 0, nullptr, 2300},
      {effIdentify, 0, nullptr, 0x4e764566},
      {effKeysRequired, 0, nullptr, 1},
      {effCanDo, 0, text, 0},
      {effBeginSetProgram, 0, nullptr, 1},
      {effEndSetProgram, 0, nullptr, 1},
      {effGetCurrentMidiProgram, 0, nullptr, -1},
      {effSetTotalSampleToProcess, 777, nullptr, 777},
      {effEditGetRect, 0, nullptr, 0},
      {effEditOpen, 0, nullptr, 0},  // no parent window: nothing opens
      {effEditClose, 0, nullptr, 0},
      {-1, 0, nullptr, 0},
      {77, 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(effect.Dispatch(c.opcode, 0, c.value, c.ptr), c.answer) << "opcode " << c.opcode;
  }
}

TEST(Plugin, ReportsParametersAndPrograms) {
  Instance effect;
  const char* names[] = {"Width", "Resolution", "LinearWidth", "Invert", "Shift", "Dynamics"};
  const char* labels[] = {" Width",        " Resolution",  " Linear Width",
                          " Phase Invert", " Phase Shift", " Dynamics"};
  const char* displays[] = {"1.000000", "9", "200%", "Off", "0.000000", "0.000000"};
  for (VstInt32 i = 0; i < 6; ++i) {
    EXPECT_EQ(effect.Text(effGetParamName, i), names[i]);
    EXPECT_EQ(effect.Text(effGetParamLabel, i), labels[i]);
    EXPECT_EQ(effect.Text(effGetParamDisplay, i), displays[i]);
  }
  EXPECT_EQ(effect->getParameter(effect.get(), 1), 8.0f / 9.0f);

  const char* programs[] = {"On The Perc",  "Pads Only", "Phased Out", "Spectral Shifter",
                            "Subtle",       "Tweak",     "Up To 11",   "Wide & Compatible",
                            "Wider Shifter"};
  for (VstInt32 p = 0; p < 20; ++p) {
    char text[256] = {};
    EXPECT_EQ(effect.Dispatch(effGetProgramNameIndexed, p, 0, text), 1);
    EXPECT_STREQ(text, p < 9 ? programs[p] : "Default");
  }
  char untouched[8] = "keep";
  EXPECT_EQ(effect.Dispatch(effGetProgramNameIndexed, 20, 0, untouched), 0);
  EXPECT_STREQ(untouched, "keep");

  EXPECT_EQ(effect.Text(effGetProgramName), "On The Perc");
  effect.Dispatch(effSetProgram, 0, 6);
  EXPECT_EQ(effect.Dispatch(effGetProgram), 6);
  EXPECT_EQ(effect.Text(effGetProgramName), "Up To 11");
  EXPECT_EQ(effect.Text(effGetParamDisplay, 1), "10");
  EXPECT_EQ(effect.Text(effGetParamDisplay, 3), "On");
  for (VstIntPtr bad : {VstIntPtr{-1}, VstIntPtr{20}}) {
    EXPECT_EQ(effect.Dispatch(effSetProgram, 0, bad), 0);
    EXPECT_EQ(effect.Dispatch(effGetProgram), 6);
  }

  char name[] = "A name that is far too long for a slot";
  effect.Dispatch(effSetProgramName, 0, 0, name);
  EXPECT_EQ(effect.Text(effGetProgramName), "A name that is far too l");

  effect->setParameter(effect.get(), 1, 0.5f);
  EXPECT_EQ(effect->getParameter(effect.get(), 1), 4.0f / 9.0f);
  EXPECT_EQ(effect.Text(effGetParamDisplay, 1), "5");
}

/// The bytes of a chunk the effect hands out.
std::vector<std::uint8_t> Chunk(Instance& effect, bool preset = false) {
  void* data = nullptr;
  const VstIntPtr size = effect.Dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
  if (size <= 0 || data == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return {bytes, bytes + size};
}

VstIntPtr SetChunk(Instance& effect, std::vector<std::uint8_t> bytes, bool preset = false) {
  return effect.Dispatch(effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(bytes.size()),
                         bytes.empty() ? nullptr : bytes.data());
}

/// The state's checksum, as the chunk layout defines it: 32-bit FNV-1a over
/// every byte before it.
void Reseal(std::vector<std::uint8_t>& chunk) {
  std::uint32_t hash = 0x811C9DC5u;
  for (std::size_t i = 0; i + 4 < chunk.size(); ++i) hash = (hash ^ chunk[i]) * 0x01000193u;
  for (int i = 0; i < 4; ++i)
    chunk[chunk.size() - 4 + i] = static_cast<std::uint8_t>(hash >> (8 * i));
}

TEST(Plugin, SessionsComeBackWholeThroughTheChunk) {
  EXPECT_NE(Instance()->flags & effFlagsProgramChunks, 0) << "hosts must know to ask for it";
  Instance saved;
  saved.Dispatch(effSetProgram, 0, 3);
  saved->setParameter(saved.get(), 0, 0.25f);
  char renamed[] = "My Mix";
  saved.Dispatch(effSetProgramName, 0, 0, renamed);
  saved.Dispatch(effSetProgram, 0, 7);
  saved->setParameter(saved.get(), 4, 0.5f);
  const std::vector<std::uint8_t> bank = Chunk(saved);
  ASSERT_FALSE(bank.empty());

  Instance restored;
  EXPECT_EQ(SetChunk(restored, bank), 1);
  EXPECT_EQ(restored.Dispatch(effGetProgram), 7);
  EXPECT_EQ(restored->getParameter(restored.get(), 4), 0.5f);
  EXPECT_EQ(restored.Text(effGetProgramNameIndexed, 3), "My Mix");
  restored.Dispatch(effSetProgram, 0, 3);
  EXPECT_EQ(restored->getParameter(restored.get(), 0), 0.25f);
  EXPECT_EQ(restored.Text(effGetProgramNameIndexed, 0), "On The Perc") << "factory program kept";
  restored.Dispatch(effSetProgram, 0, 7);
  EXPECT_EQ(Chunk(restored), bank);

  // A preset carries the current program alone, into the current slot.
  saved.Dispatch(effSetProgram, 0, 3);
  const std::vector<std::uint8_t> preset = Chunk(saved, true);
  ASSERT_FALSE(preset.empty());
  Instance other;
  other.Dispatch(effSetProgram, 0, 12);
  EXPECT_EQ(SetChunk(other, preset, true), 1);
  EXPECT_EQ(other.Text(effGetProgramName), "My Mix");
  EXPECT_EQ(other->getParameter(other.get(), 0), 0.25f);
  EXPECT_EQ(other.Text(effGetProgramNameIndexed, 3), "Spectral Shifter");
}

TEST(Plugin, RefusesChunksThatAreShortForeignOrDamaged) {
  Instance source;
  source.Dispatch(effSetProgram, 0, 5);
  const std::vector<std::uint8_t> bank = Chunk(source);
  ASSERT_GT(bank.size(), 20u);
  const std::size_t programs = 16;  // header, current program and count
  auto changed = [&](auto edit, bool reseal = true) {
    std::vector<std::uint8_t> chunk = bank;
    edit(chunk);
    if (reseal) Reseal(chunk);
    return chunk;
  };
  const struct {
    const char* what;
    std::vector<std::uint8_t> chunk;
    bool preset;
  } cases[] = {
      {"nothing", {}, false},
      {"cut short", std::vector<std::uint8_t>(bank.begin(), bank.end() - 1), false},
      {"one byte more", changed([](auto& c) { c.insert(c.end() - 4, 0); }), false},
      {"another maker's", changed([](auto& c) { c[0] = 'X'; }), false},
      {"a later version", changed([](auto& c) { c[4] = 2; }), false},
      {"a program where a bank belongs", changed([](auto& c) { c[6] = 2; }), false},
      {"a bank where a program belongs", bank, true},
      {"damaged", changed([](auto& c) { c[programs + 40] ^= 1; }, false), false},
      {"no such program", changed([](auto& c) { c[8] = 20; }), false},
      {"a name without its end",
       changed([&](auto& c) { std::fill_n(c.begin() + programs, 28, 'a'); }), false},
  };
  Instance target;
  target.Dispatch(effSetProgram, 0, 2);
  const std::vector<std::uint8_t> before = Chunk(target);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetChunk(target, c.chunk, c.preset), 0);
    EXPECT_EQ(Chunk(target), before);
  }
}

TEST(Plugin, TellsTheHostWhenValuesItReadsHaveChanged) {
  Instance effect;
  effect.Dispatch(effOpen);
  gDisplayUpdates = 0;
  effect.Dispatch(effSetProgram, 0, 4);
  EXPECT_EQ(gDisplayUpdates, 1) << "after a program change";

  // Resolution lands on whole stages: what the host sent is not kept.
  effect->setParameter(effect.get(), 1, 0.6889f);
  effect.Dispatch(effGetProgram);
  EXPECT_EQ(gDisplayUpdates, 2) << "after Resolution moved to whole stages";
  effect->setParameter(effect.get(), 0, 0.5f);
  effect.Dispatch(effGetProgram);
  EXPECT_EQ(gDisplayUpdates, 2) << "a value kept as sent changes nothing the host reads";

  // Automation on the audio thread is told later, on another thread.
  std::thread audio([&] {
    std::vector<float> l(64), r(64), outL(64), outR(64);
    Render(effect.get(), l, r, outL, outR);
    effect->setParameter(effect.get(), 1, 0.3f);
    effect.Dispatch(effGetProgram);
  });
  audio.join();
  EXPECT_EQ(gDisplayUpdates, 2) << "never on the audio thread";
  effect.Dispatch(effEditIdle);
  EXPECT_EQ(gDisplayUpdates, 3);
}

TEST(Plugin, InvertIsASwitchAndResolutionHasTenSteps) {
  Instance effect;
  for (VstInt32 index = -1; index <= 6; ++index) {
    SCOPED_TRACE(index);
    VstParameterProperties properties;
    std::memset(&properties, 0xAB, sizeof properties);
    const VstIntPtr answer = effect.Dispatch(effGetParameterProperties, index, 0, &properties);
    if (index != 1 && index != 3) {
      EXPECT_EQ(answer, 0);
      continue;
    }
    ASSERT_EQ(answer, 1);
    EXPECT_STREQ(properties.label, index == 1 ? "Resolution" : "Invert");
    if (index == 3) {
      EXPECT_EQ(properties.flags, kParameterIsSwitch);
    } else {
      EXPECT_EQ(properties.flags, kParameterUsesIntegerMinMax | kParameterUsesIntegerStep);
      EXPECT_EQ(properties.minInteger, 1);
      EXPECT_EQ(properties.maxInteger, 10);
      EXPECT_EQ(properties.stepInteger, 1);
      EXPECT_EQ(properties.largeStepInteger, 1);
    }
    // What the flags do not name is zero.
    EXPECT_EQ(properties.stepFloat, 0.0f);
    EXPECT_EQ(properties.displayIndex, 0);
    EXPECT_EQ(properties.category, 0);
    EXPECT_EQ(properties.categoryLabel[0], 0);
    EXPECT_TRUE(std::all_of(std::begin(properties.future), std::end(properties.future),
                            [](char c) { return c == 0; }));
  }
}

TEST(Plugin, ProcessesThroughTheRecord) {
  Instance effect;
  effect.Dispatch(effOpen);
  effect.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  effect.Dispatch(effSetBlockSize, 0, 512);
  effect.Dispatch(effMainsChanged, 0, 1);
  const float neutral[] = {0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
  for (VstInt32 i = 0; i < 6; ++i) effect->setParameter(effect.get(), i, neutral[i]);

  std::vector<float> l(512), r(512), outL(512), outR(512);
  for (int i = 0; i < 512; ++i) {
    l[i] = 0.5f * std::sin(0.02f * i);
    r[i] = -0.25f * std::sin(0.03f * i);
  }
  Render(effect.get(), l, r, outL, outR);
  for (int i = 0; i < 512; ++i) {
    ASSERT_NEAR(outL[i], l[i], 1e-7f);
    ASSERT_NEAR(outR[i], r[i], 1e-7f);
  }

  // The accumulating entry adds to what the output holds.
  std::fill(outL.begin(), outL.end(), 1.0f);
  std::fill(outR.begin(), outR.end(), 1.0f);
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {outL.data(), outR.data()};
  effect->process(effect.get(), in, out, 512);
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(outL[i], l[i] + 1.0f, 1e-6f);

  // A factory program changes the image (the neutral values above went into
  // slot 0), and in-place processing works.
  effect.Dispatch(effSetProgram, 0, 6);
  std::vector<float> inPlaceL = l, inPlaceR = r;
  float* io[2] = {inPlaceL.data(), inPlaceR.data()};
  effect->processReplacing(effect.get(), io, io, 512);
  double difference = 0.0;
  for (int i = 0; i < 512; ++i) {
    ASSERT_TRUE(std::isfinite(inPlaceL[i]) && std::isfinite(inPlaceR[i]));
    difference += std::fabs(inPlaceL[i] - l[i]);
  }
  EXPECT_GT(difference, 1.0);
  effect.Dispatch(effMainsChanged, 0, 0);
}

TEST(Plugin, ResumingStartsAgainFromSilence) {
  // Program 6 delays the right channel by 1024 frames and rings its bands
  // longest: whatever was playing when the effect was switched off must not
  // come back when it is switched on again.
  Instance effect;
  effect.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  effect.Dispatch(effMainsChanged, 0, 1);
  effect.Dispatch(effSetProgram, 0, 6);
  std::vector<float> l(512), r(512), outL(512), outR(512);
  std::uint32_t seed = 1;
  for (int block = 0; block < 8; ++block) {
    for (int i = 0; i < 512; ++i) {
      seed = seed * 1664525u + 1013904223u;
      l[i] = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-31f;
      r[i] = -l[i];
    }
    Render(effect.get(), l, r, outL, outR);
  }
  effect.Dispatch(effMainsChanged, 0, 0);
  effect.Dispatch(effMainsChanged, 0, 1);
  std::fill(l.begin(), l.end(), 0.0f);
  std::fill(r.begin(), r.end(), 0.0f);
  for (int block = 0; block < 3; ++block) {
    Render(effect.get(), l, r, outL, outR);
    for (int i = 0; i < 512; ++i) {
      // Only the anti-denormal noise, far below anything audible.
      ASSERT_LT(std::fabs(outL[i]), 1e-15f) << "block " << block << ", frame " << i;
      ASSERT_LT(std::fabs(outR[i]), 1e-15f) << "block " << block << ", frame " << i;
    }
  }
}

TEST(Plugin, CloseAnswersOne) {
  Instance effect;
  EXPECT_EQ(effect.Close(), 1);
}

TEST(Plugin, ManyInstancesLiveSideBySide) {
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < 32; ++i) {
    instances.push_back(std::make_unique<Instance>());
    ASSERT_NE(instances.back()->get(), nullptr);
    instances.back()->Dispatch(effSetProgram, 0, i % 20);
  }
  std::vector<float> l(64, 0.1f), r(64, 0.2f), outL(64), outR(64);
  for (auto& instance : instances) Render(instance->get(), l, r, outL, outR);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(instances[i]->Dispatch(effGetProgram), i % 20);
}

TEST(Plugin, SurvivesRepeatedCreateAndClose) {
  std::vector<float> l(128, 0.1f), r(128, -0.1f), outL(128), outR(128);
  for (int round = 0; round < 200; ++round) {
    Instance effect;
    ASSERT_NE(effect.get(), nullptr);
    effect.Dispatch(effMainsChanged, 0, 1);
    Render(effect.get(), l, r, outL, outR);
    effect.Dispatch(effMainsChanged, 0, 0);
  }
}

TEST(Plugin, AutomationGoesThroughTheParameterEntry) {
  Instance effect;
  gAutomateCalls = 0;
  effect->setParameter(effect.get(), 0, 0.3f);
  EXPECT_EQ(effect->getParameter(effect.get(), 0), 0.3f);
  EXPECT_EQ(gAutomateCalls, 0) << "a host's own change is not echoed back";
}

}  // namespace

#if !defined(_WIN32)
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (gFailAlignedAllocations) throw std::bad_alloc();
  const auto align = static_cast<std::size_t>(alignment);
  void* memory = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PLUGIN\n", argv[0]);
    return 2;
  }
  gPluginPath = argv[1];
#if !defined(_WIN32)
  // The plug-in writes its failure report and settings where these point.
  char scratch[] = "/tmp/panoravell-plugin-test-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return 1;
  gScratch = scratch;
  setenv("TMPDIR", scratch, 1);
  setenv("XDG_CONFIG_HOME", scratch, 1);
#endif
  std::string error;
  gModule = panoravell::host::LoadPluginModule(gPluginPath, error);
  if (gModule == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  gModule.reset();
#if !defined(_WIN32)
  std::filesystem::remove_all(gScratch);
#endif
  return result;
}
