// The stereo-image effect: identity, six parameters, twenty programs and the
// signal path (complementary band combs, mid/side width, polarity, delay).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/EffectBase.h"
#include "core/Product.h"
#include "dsp/StereoProcessor.h"
#include "editor/EditorHost.h"

namespace panoravell {

/// The effect as VST 2.x hosts see it, around the format-free processor.
/// Owned by the host through its record. The host calls processReplacing()
/// and process() on its audio thread, most requests of the dispatcher on its
/// user-interface thread (a few, such as suspend and resume, often on the
/// audio thread), and setParameter() from any thread.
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
  /// effMainsChanged with 1: the processing starts again from silence.
  void resume() override;
  /// Every request, then the host is told of values that changed meanwhile
  /// (unless the request came on the audio thread).
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) override;
  /// effGetChunk and effSetChunk: the whole bank with the current program's
  /// index, or with isPreset the current program alone. Any thread; the
  /// data handed out stays valid until the next getChunk or effClose.
  VstInt32 getChunk(void** data, bool isPreset) override;
  /// Answers 1 when the data was taken; anything short, foreign or damaged
  /// is refused (0) and changes nothing.
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
  /// Invert is a switch, Resolution a stepped control of ten whole stages;
  /// the other parameters answer 0.
  bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;
  /// Our own request (arg1 the unique identifier, arg2 'kern'): the name of
  /// the block kernel the signal path runs, into ptr (at least 16 bytes).
  VstIntPtr vendorSpecific(VstInt32 arg1, VstIntPtr arg2, void* ptr, float opt) override;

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
  int stageCount() const { return processor_.StageCount(); }
  bool inverted() const { return processor_.Inverted(); }
  /// The audio thread's state; null if it could not be created. Read it only
  /// while no block is being processed.
  const StereoDsp* dsp() const { return processor_.dsp(); }
  /// For tests and benchmarks: runs this effect's blocks through the given
  /// kernel (one the processor can run) instead of the process's choice.
  /// Call it only while no block is being processed.
  void UseKernel(const StereoKernel& kernel) { processor_.UseKernel(kernel); }
  StereoProcessor& processor() { return processor_; }

 private:
  void Init(EditorFactory editorFactory);
  void Cleanup();
  /// Notes that the values a host reads have changed; the host hears of it
  /// at the end of the next request on a thread other than the audio one.
  void HostValuesChanged() { displayStale_.store(true, std::memory_order_release); }
  bool OnAudioThread() const;

  StereoProcessor processor_;
  StereoEditorPort* stereoEditor_ = nullptr;
  /// The rate the processor's fades were last sized for; audio thread.
  float fadeRate_ = 0.0f;
  std::atomic<std::thread::id> audioThread_{};
  std::atomic<bool> displayStale_{false};
  std::vector<std::uint8_t> chunk_;
  bool usable_ = false;
};

}  // namespace panoravell
