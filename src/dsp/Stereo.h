// The stereo-image effect: identity, six parameters, twenty programs and the
// signal path (complementary band combs, mid/side width, polarity, delay).
#pragma once

#include <atomic>
#include <cstdint>

#include "core/EffectBase.h"
#include "core/Product.h"
#include "dsp/StereoProcessor.h"

namespace panoravell {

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

  StereoProcessor processor_;
  StereoEditorPort* stereoEditor_ = nullptr;
  /// The rate the processor's fades were last sized for; audio thread.
  float fadeRate_ = 0.0f;
  bool usable_ = false;
};

}  // namespace panoravell
