// Fakes for driving the toolkit end to end: a host that records the edit
// gestures a knob sends it, and a listener that records value changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/Controls.h"
#include "toolkit/Frame.h"

namespace panoravell::testing {

class RecordingHost : public CEditorHost {
 public:
  /// Begin as tag + 100, end as -(tag + 100).
  void BeginEdit(std::int32_t tag) override { edits.push_back(tag + 100); }
  void EndEdit(std::int32_t tag) override { edits.push_back(-(tag + 100)); }
  bool ResizeWindow(std::int32_t, std::int32_t, bool) override { return false; }
  void HostIdle() override {}
  std::vector<int> edits;
};

struct RecordingListener : CValueListener {
  void valueChanged(CPaintContext*, CControl* control) override {
    changes.push_back({control->getTag(), control->getValue()});
  }
  std::vector<std::pair<std::int32_t, float>> changes;
};

/// An editor whose frame the test builds in open(). Each pass of a control's
/// mouse loop takes the next step of the script; a loop that goes on for long
/// after the script ran out (the release never arrived) ends the test run
/// rather than hanging it.
class ScriptedEditor : public CGuiEditor {
 public:
  using CGuiEditor::CGuiEditor;

  void close() override {
    if (frame_ != nullptr) frame_->release();
    frame_ = nullptr;
  }
  void idleTick() override {
    CGuiEditor::idleTick();
    if (!script.empty()) {
      script.front()();
      script.erase(script.begin());
      if (script.empty()) scriptEnded_ = std::chrono::steady_clock::now();
    } else if (scriptEnded_ &&
               std::chrono::steady_clock::now() - *scriptEnded_ > std::chrono::seconds(2)) {
      std::fprintf(stderr, "the control still tracks the mouse after the release\n");
      std::fflush(stderr);
      std::_Exit(1);
    }
  }

  std::vector<std::function<void()>> script;

 private:
  std::optional<std::chrono::steady_clock::time_point> scriptEnded_;
};

}  // namespace panoravell::testing
