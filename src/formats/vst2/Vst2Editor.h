// The product's editor as the VST 2.x effect holds it: the host's editor
// requests go on to the format-free editor, and what the editor asks of its
// host comes from the effect.
#pragma once

#include "core/EffectEditor.h"
#include "editor/EditorHost.h"
#include "editor/NewsUpdate.h"
#include "editor/StereoEditor.h"

namespace panoravell {

class AStereo;

/// Owned by the effect (through the base layer's editor slot) for the
/// effect's whole life. Threads: as EffectEditor, EditorHost and
/// StereoEditorPort say.
class Vst2Editor final : public EffectEditor, public EditorHost, public StereoEditorPort {
 public:
  /// Makes the editor and registers it with the effect, which owns it from
  /// then on; null when that fails.
  static StereoEditorPort* Create(AStereo& effect,
                                  news::Source& newsSource = news::ShippedSource());

  StereoEditor& editor() { return editor_; }

  // The host's requests.
  VstInt32 getRect(ERect** rect) override;
  VstInt32 open(void* parentWindow) override;
  void close() override { editor_.close(); }
  void idle() override { editor_.idle(); }
  void update() override { editor_.update(); }
  void postUpdate() override { editor_.postUpdate(); }
  VstInt32 onKeyDown(VstKeyCode& key) override;
  VstInt32 onKeyUp(VstKeyCode& key) override;
  VstInt32 setKnobMode(VstInt32 mode) override { return editor_.setKnobMode(mode); }

  // What the editor asks of the effect and its host.
  float GetParameter(std::int32_t index) override;
  void ChangeParameter(std::int32_t index, float value) override;
  void RefreshValues() override;
  void BeginEdit(std::int32_t tag) override;
  void EndEdit(std::int32_t tag) override;
  bool ResizeWindow(std::int32_t width, std::int32_t height, bool hostMustAsk) override;
  void HostIdle() override;

  // What the effect tells the editor.
  void setParameter(std::int32_t index, float value) override {
    editor_.setParameter(index, value);
  }
  bool ViewsReady() const override { return editor_.ViewsReady(); }
  void SetOutputLevels(float left, float right, float seconds) override {
    editor_.SetOutputLevels(left, right, seconds);
  }

 private:
  Vst2Editor(AStereo& effect, news::Source& newsSource);

  AStereo& effect_;
  StereoEditor editor_;
  ERect rect_{};
};

/// The editor factory of the shipped plug-in.
StereoEditorPort* CreateVst2Editor(AStereo& effect);

}  // namespace panoravell
