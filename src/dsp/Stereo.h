// The stereo-image effect: identity, six parameters, twenty programs and the
// signal path (complementary band combs, mid/side width, polarity, delay).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/EffectBase.h"
#include "core/Product.h"
#include "dsp/RecursiveFilter.h"
#include "dsp/StereoKernel.h"

namespace panoravell {

enum StereoParameter : VstInt32 {
  kParamWidth = 0,
  kParamResolution,
  kParamLinearWidth,
  kParamInvert,
  kParamShift,
  kParamDynamics,
  kNumParams
};

constexpr VstInt32 kNumPrograms = 20;
constexpr int kProgramNameChars = 24;

/// One program slot: a name of at most 24 characters and the six values.
/// Values are read and written through std::atomic_ref: the host may set them
/// on one thread while the audio thread reads them.
struct StereoProgram {
  char name[28];
  float values[kNumParams];
};

/// The effect's view of its editor, beyond the host-facing editor interface.
class StereoEditorPort {
 public:
  virtual ~StereoEditorPort() = default;
  /// Shows a parameter value as the effect received it.
  virtual void setParameter(VstInt32 index, float value) = 0;
  /// Audio thread: true while the editor is open and its views are built.
  virtual bool ViewsReady() const = 0;
  /// Audio thread: the block's output peaks and its duration in seconds.
  virtual void SetOutputLevels(float left, float right, float seconds) = 0;
};

/// Everything the audio thread owns: filters, delay, drift and the copy of
/// the parameter-derived state it is currently running with.
struct StereoDsp {
  /// The chain of band-reject filters and the parallel band-pass filters,
  /// stage j of channel ch in lane 2 * j + ch.
  FilterBank bandReject;
  FilterBank bandPass;
  DelayLine shift;
  /// Where each band-pass centre is heading, as a fraction of the sample rate.
  float target[2][kMaxStages] = {};
  /// Per-update frequency increment of each band-pass centre.
  float step[2][kMaxStages] = {};
  std::int32_t stages = 1;
  /// Frames left until the next drift update.
  std::int32_t countdown = 0;
  /// The parameter change generation the coefficients were built for.
  std::uint32_t builtFor = 0;
  /// Runs the stretches between drift updates; chosen for the processor.
  const StereoKernel* kernel = nullptr;
  KernelScratch scratch;
};

/// Owned by the host through its record. The host calls processReplacing()
/// and process() on its audio thread, most requests of the dispatcher on its
/// user-interface thread (a few, such as suspend and resume, often on the
/// audio thread), and setParameter() from any thread. Parameter changes reach the audio
/// thread through atomics: the calling thread stores the values and derived
/// switches, and the audio thread rebuilds its filters at the start of the
/// next block, so a block never runs on a half-built set of coefficients.
class AStereo : public EffectExtended {
 public:
  /// Makes the effect's editor, which registers itself with the effect;
  /// null when that fails.
  using EditorFactory = StereoEditorPort* (*)(AStereo& effect);

  /// Without a factory the effect has no editor and the host shows its own
  /// controls; with one, a failure to make the editor refuses the host.
  explicit AStereo(audioMasterCallback audioMaster, EditorFactory editorFactory = nullptr);
  ~AStereo() override;

  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  VstInt32 getPlugCategory() override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;
  bool beginSetProgram() override;
  bool endSetProgram() override;

  /// Re-sends the current program's six values through setParameter.
  virtual void ApplyCurrentProgram();
  /// Derives stage count, polarity and delay from the current values and
  /// asks the audio thread to rebuild its filters.
  virtual void ParameterChanged(VstInt32 index);

  /// Gives the effect an editor made elsewhere (owned from now on); port is
  /// the same editor's side that shows parameter values and meter levels.
  void AttachEditor(EffectEditor* editor, StereoEditorPort* port);

  /// False when this effect could not be made whole: its signal path could
  /// not be created, or an editor factory was given and failed. The entry
  /// then refuses the host rather than hand out an effect that plays silence.
  bool Usable() const { return usable_; }

  /// Stage count and polarity as last derived (for displays; any thread).
  int stageCount() const { return stageCount_.load(std::memory_order_relaxed); }
  bool inverted() const { return invert_.load(std::memory_order_relaxed); }
  /// The audio thread's state; null if it could not be created. Read it only
  /// while no block is being processed.
  const StereoDsp* dsp() const { return dsp_.get(); }
  /// For tests and benchmarks: runs this effect's blocks through the given
  /// kernel (one the processor can run) instead of the process's choice.
  /// Call it only while no block is being processed.
  void UseKernel(const StereoKernel& kernel);

 private:
  void Init(EditorFactory editorFactory);
  void Cleanup();
  float value(int index) const;
  void storeValue(int index, float v);
  void RebuildFilters(StereoDsp& dsp, int stages);
  void DriftUpdate(StereoDsp& dsp, float dynamics);
  void ProcessBlock(StereoDsp& dsp, float* const in[2], float* const out[2], VstInt32 frames);

  StereoProgram programs_[kNumPrograms];
  /// Index of the program whose values are live.
  std::atomic<std::int32_t> current_{0};
  std::atomic<std::int32_t> stageCount_{1};
  std::atomic<bool> invert_{false};
  std::atomic<std::int32_t> delay_{0};
  /// Bumped by every ParameterChanged; the audio thread rebuilds when it moves.
  std::atomic<std::uint32_t> changes_{0};
  std::unique_ptr<StereoDsp> dsp_;
  StereoEditorPort* stereoEditor_ = nullptr;
  bool usable_ = false;
};

}  // namespace panoravell
