#include "formats/vst2/Vst2Editor.h"

#include <new>

#include "formats/vst2/Stereo.h"

namespace panoravell {
namespace {

CKeyCode ToolkitKey(const VstKeyCode& key) {
  CKeyCode k;
  k.character = key.character;
  k.virt = key.virt;
  k.modifier = key.modifier;
  return k;
}

}  // namespace

Vst2Editor::Vst2Editor(AStereo& effect, news::Source& newsSource)
    : effect_(effect), editor_(this, newsSource) {}

StereoEditorPort* Vst2Editor::Create(AStereo& effect, news::Source& newsSource) {
  auto* editor = new (std::nothrow) Vst2Editor(effect, newsSource);
  if (editor != nullptr) effect.setEditor(editor);
  return editor;
}

VstInt32 Vst2Editor::getRect(ERect** rect) {
  if (rect == nullptr) return 0;
  const CRect& size = editor_.getRect();
  rect_.top = static_cast<std::int16_t>(size.top);
  rect_.left = static_cast<std::int16_t>(size.left);
  rect_.bottom = static_cast<std::int16_t>(size.bottom);
  rect_.right = static_cast<std::int16_t>(size.right);
  *rect = &rect_;
  return 1;
}

VstInt32 Vst2Editor::open(void* parentWindow) { return editor_.open(parentWindow); }

VstInt32 Vst2Editor::onKeyDown(VstKeyCode& key) {
  CKeyCode k = ToolkitKey(key);
  return editor_.onKeyDown(k);
}

VstInt32 Vst2Editor::onKeyUp(VstKeyCode& key) {
  CKeyCode k = ToolkitKey(key);
  return editor_.onKeyUp(k);
}

float Vst2Editor::GetParameter(std::int32_t index) { return effect_.getParameter(index); }

void Vst2Editor::ChangeParameter(std::int32_t index, float value) {
  effect_.setParameterAutomated(index, value);
}

void Vst2Editor::RefreshValues() { effect_.ApplyCurrentProgram(); }

void Vst2Editor::BeginEdit(std::int32_t tag) { effect_.beginEdit(tag); }

void Vst2Editor::EndEdit(std::int32_t tag) { effect_.endEdit(tag); }

bool Vst2Editor::ResizeWindow(std::int32_t width, std::int32_t height, bool hostMustAsk) {
  char sizeWindow[] = "sizeWindow";
  return (effect_.canHostDo(sizeWindow) == 1 || hostMustAsk) && effect_.sizeWindow(width, height);
}

void Vst2Editor::HostIdle() { effect_.masterIdle(); }

StereoEditorPort* CreateVst2Editor(AStereo& effect) { return Vst2Editor::Create(effect); }

}  // namespace panoravell
