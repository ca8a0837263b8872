// The LV2 edition sounds exactly as the VST 2.x one: each factory program,
// at several block lengths and with a parameter moved on the way, gives the
// same output bit for bit through both binaries, each driven only through
// its own plug-in interface.
//
//   lv2_test VST_MODULE LV2_DSP_BINARY
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/StereoParameters.h"
#include "formats/lv2/Lv2Identity.h"
#include "host/PluginLoader.h"

namespace panoravell {
namespace {

std::unique_ptr<host::PluginModule> gVst;
const LV2_Descriptor* gLv2 = nullptr;

constexpr double kRate = 44100.0;
constexpr int kFrames = 6000;

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

float Input(int frame, int channel) {
  std::uint32_t seed = static_cast<std::uint32_t>(frame) * 2654435761u + (channel + 1) * 40503u;
  seed ^= seed >> 13;
  seed *= 0x5BD1E995u;
  return static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-32f +
         0.4f * static_cast<float>(std::sin(0.013 * frame * (channel + 1)));
}

/// Where the parameter moves on the way: Width, at this frame, to this value.
constexpr int kMoveAt = 3000;
constexpr float kMovedWidth = 0.3f;

std::vector<float> RunVst(int program, int block) {
  AEffect* effect = gVst->CreateEffect(Host);
  if (effect == nullptr) return {};
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
  std::vector<float> out;
  std::vector<float> in[2] = {std::vector<float>(block), std::vector<float>(block)};
  std::vector<float> buffer[2] = {std::vector<float>(block), std::vector<float>(block)};
  for (int start = 0; start < kFrames; start += block) {
    const int n = std::min(block, kFrames - start);
    if (start == kMoveAt) effect->setParameter(effect, kParamWidth, kMovedWidth);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < n; ++i) in[ch][i] = Input(start + i, ch);
    }
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {buffer[0].data(), buffer[1].data()};
    effect->processReplacing(effect, inputs, outputs, n);
    for (int i = 0; i < n; ++i) {
      out.push_back(buffer[0][i]);
      out.push_back(buffer[1][i]);
    }
  }
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  return out;
}

std::vector<float> RunLv2(int program, int block) {
  LV2_Handle handle = gLv2->instantiate(gLv2, kRate, "", nullptr);
  if (handle == nullptr) return {};
  float controls[kNumParams];
  float peaks[2];
  for (int i = 0; i < kNumParams; ++i) {
    controls[i] = UserFromNormalised(i, FactoryProgram(program).values[i]);
    gLv2->connect_port(handle, lv2::kFirstParameter + i, &controls[i]);
  }
  gLv2->connect_port(handle, lv2::kPeakLeft, &peaks[0]);
  gLv2->connect_port(handle, lv2::kPeakRight, &peaks[1]);
  gLv2->activate(handle);
  std::vector<float> out;
  // In place, as hosts may run it.
  std::vector<float> buffer[2] = {std::vector<float>(block), std::vector<float>(block)};
  for (int ch = 0; ch < 2; ++ch) {
    gLv2->connect_port(handle, lv2::kInputLeft + ch, buffer[ch].data());
    gLv2->connect_port(handle, lv2::kOutputLeft + ch, buffer[ch].data());
  }
  for (int start = 0; start < kFrames; start += block) {
    const int n = std::min(block, kFrames - start);
    if (start == kMoveAt) controls[kParamWidth] = UserFromNormalised(kParamWidth, kMovedWidth);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < n; ++i) buffer[ch][i] = Input(start + i, ch);
    }
    gLv2->run(handle, static_cast<std::uint32_t>(n));
    for (int i = 0; i < n; ++i) {
      out.push_back(buffer[0][i]);
      out.push_back(buffer[1][i]);
    }
  }
  gLv2->deactivate(handle);
  gLv2->cleanup(handle);
  return out;
}

TEST(Lv2, SoundsAsTheVstEditionBitForBit) {
  for (int block : {1, 64, 500, 4096}) {
    for (int program = 0; program < kFactoryProgramCount; ++program) {
      SCOPED_TRACE(::testing::Message() << "program " << program << ", blocks of " << block);
      const std::vector<float> vst = RunVst(program, block);
      const std::vector<float> lv2 = RunLv2(program, block);
      ASSERT_EQ(vst.size(), 2u * kFrames);
      ASSERT_EQ(lv2.size(), vst.size());
      for (std::size_t i = 0; i < vst.size(); ++i) {
        ASSERT_EQ(std::memcmp(&vst[i], &lv2[i], sizeof(float)), 0)
            << "frame " << i / 2 << (i % 2 == 0 ? " left" : " right") << ": " << vst[i] << " vs "
            << lv2[i];
      }
    }
  }
}

TEST(Lv2, PeakPortsHoldTheLoudestSample) {
  LV2_Handle handle = gLv2->instantiate(gLv2, kRate, "", nullptr);
  ASSERT_NE(handle, nullptr);
  float controls[kNumParams] = {0.0f, 1.0f, 100.0f, 0.0f, 0.0f, 0.0f};
  float peaks[2] = {-1.0f, -1.0f};
  for (int i = 0; i < kNumParams; ++i) {
    gLv2->connect_port(handle, lv2::kFirstParameter + i, &controls[i]);
  }
  gLv2->connect_port(handle, lv2::kPeakLeft, &peaks[0]);
  gLv2->connect_port(handle, lv2::kPeakRight, &peaks[1]);
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  gLv2->connect_port(handle, lv2::kInputLeft, l.data());
  gLv2->connect_port(handle, lv2::kInputRight, r.data());
  gLv2->connect_port(handle, lv2::kOutputLeft, l.data());
  gLv2->connect_port(handle, lv2::kOutputRight, r.data());
  gLv2->activate(handle);
  l[10] = -0.75f;
  r[20] = 0.5f;
  gLv2->run(handle, 64);
  EXPECT_NEAR(peaks[0], 0.75f, 1e-6f);
  EXPECT_NEAR(peaks[1], 0.5f, 1e-6f);
  // Quiet blocks keep the peak for a while, then let it go.
  std::fill(l.begin(), l.end(), 0.0f);
  std::fill(r.begin(), r.end(), 0.0f);
  gLv2->run(handle, 64);
  EXPECT_NEAR(peaks[0], 0.75f, 1e-6f);
  for (int i = 0; i < 100; ++i) gLv2->run(handle, 64);
  EXPECT_LT(peaks[0], 1e-6f);
  gLv2->cleanup(handle);
}

}  // namespace
}  // namespace panoravell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s VST_MODULE LV2_DSP_BINARY\n", argv[0]);
    return 2;
  }
  std::string error;
  panoravell::gVst = panoravell::host::LoadPluginModule(argv[1], error);
  if (panoravell::gVst == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  void* lv2 = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (lv2 == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  using Entry = const LV2_Descriptor* (*)(std::uint32_t);
  auto entry = reinterpret_cast<Entry>(dlsym(lv2, "lv2_descriptor"));
  panoravell::gLv2 = entry != nullptr ? entry(0) : nullptr;
  if (panoravell::gLv2 == nullptr ||
      std::strcmp(panoravell::gLv2->URI, panoravell::lv2::kPluginUri) != 0) {
    std::fprintf(stderr, "%s: no Panoravell descriptor\n", argv[2]);
    return 1;
  }
  return RUN_ALL_TESTS();
}
