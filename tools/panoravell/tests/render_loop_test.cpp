#include "render_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace panoravell::tool {
namespace {

/// A stereo effect that only delays, by as much as it reports, and checks
/// that the host keeps to the block size it announced.
struct DelayEffect {
  AEffect record{};
  std::vector<float> line[2];
  std::size_t position = 0;
  VstIntPtr block_size = 0;
  bool running = false;

  static DelayEffect& Of(AEffect* e) { return *static_cast<DelayEffect*>(e->object); }

  static VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float) {
    DelayEffect& self = Of(e);
    if (opcode == effClose) delete &self;
    if (opcode == effSetBlockSize) self.block_size = value;
    if (opcode == effMainsChanged) {
      self.running = value != 0;
      for (auto& l : self.line) l.assign(self.record.initialDelay + 1, 0.0f);
    }
    return 0;
  }
  static void Process(AEffect* e, float** in, float** out, VstInt32 frames) {
    DelayEffect& self = Of(e);
    EXPECT_TRUE(self.running);
    EXPECT_LE(frames, self.block_size);
    const std::size_t size = self.line[0].size();
    for (VstInt32 i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) self.line[c][self.position] = in[c][i];
      self.position = (self.position + 1) % size;
      for (int c = 0; c < 2; ++c) out[c][i] = self.line[c][self.position];
    }
  }
};

class DelayModule final : public host::PluginModule {
 public:
  explicit DelayModule(int delay) : delay_(delay) {}
  AEffect* CreateEffect(audioMasterCallback) override {
    auto* effect = new DelayEffect;
    AEffect& r = effect->record;
    r.magic = kEffectMagic;
    r.dispatcher = &DelayEffect::Dispatch;
    r.processReplacing = &DelayEffect::Process;
    r.numInputs = r.numOutputs = 2;
    r.initialDelay = delay_;
    r.object = effect;
    return &r;
  }
  const std::string& EntryName() const override { return name_; }

 private:
  int delay_;
  std::string name_ = "test";
};

class RampSource final : public FrameSource {
 public:
  RampSource(int channels, std::int64_t frames) : channels_(channels), frames_(frames) {}
  int Channels() const override { return channels_; }
  std::int64_t Read(float* interleaved, std::int64_t frames) override {
    const std::int64_t n = std::min(frames, frames_ - position_);
    for (std::int64_t i = 0; i < n; ++i, ++position_) {
      for (int c = 0; c < channels_; ++c) interleaved[i * channels_ + c] = Sample(position_, c);
    }
    return n;
  }
  static float Sample(std::int64_t frame, int channel) {
    return static_cast<float>(frame + 1) * (channel == 0 ? 1.0f : -0.5f) / 65536.0f;
  }

 private:
  int channels_;
  std::int64_t frames_;
  std::int64_t position_ = 0;
};

struct CollectSink final : public FrameSink {
  std::vector<float> frames;
  void Write(const float* interleaved, std::int64_t n) override {
    frames.insert(frames.end(), interleaved, interleaved + 2 * n);
  }
};

TEST(Render, OutputLinesUpWithInputWhateverTheDelayAndBlock) {
  struct Case {
    int delay;
    int block;
    int channels;
    std::int64_t frames;
  };
  const Case cases[] = {
      {0, 512, 2, 1000}, {1, 512, 2, 1000}, {700, 64, 2, 1000}, {2000, 512, 2, 1000},
      {3, 1, 1, 50},     {5, 7, 2, 0},      {0, 1000, 1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delay << ", block " << c.block << ", "
                                    << c.channels << " ch, " << c.frames << " frames");
    auto module = std::make_shared<DelayModule>(c.delay);
    Effect effect(module);
    RampSource source(c.channels, c.frames);
    CollectSink sink;
    const RenderResult result = Render(effect, source, &sink, 44100.0, c.block);

    ASSERT_EQ(sink.frames.size(), static_cast<std::size_t>(2 * c.frames));
    for (std::int64_t i = 0; i < c.frames; ++i) {
      const int right_source = c.channels == 1 ? 0 : 1;
      ASSERT_EQ(sink.frames[2 * i], RampSource::Sample(i, 0)) << "frame " << i;
      ASSERT_EQ(sink.frames[2 * i + 1], RampSource::Sample(i, right_source)) << "frame " << i;
    }
    EXPECT_EQ(result.input.frames, c.frames);
    EXPECT_EQ(result.output.frames, c.frames);
  }
}

}  // namespace
}  // namespace panoravell::tool
