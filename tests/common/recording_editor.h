// Fakes for driving the toolkit end to end: an effect that records the edit
// gestures a knob sends it, and a listener that records value changes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/EffectBase.h"
#include "toolkit/Controls.h"

namespace panoravell::testing {

class RecordingEffect : public EffectExtended {
 public:
  RecordingEffect() : EffectExtended(nullptr, 1, 3) {}
  void process(float**, float**, VstInt32) override {}
  /// Begin as tag + 100, end as -(tag + 100).
  bool beginEdit(VstInt32 index) override {
    edits.push_back(index + 100);
    return true;
  }
  bool endEdit(VstInt32 index) override {
    edits.push_back(-(index + 100));
    return true;
  }
  std::vector<int> edits;
};

struct RecordingListener : CValueListener {
  void valueChanged(CPaintContext*, CControl* control) override {
    changes.push_back({control->getTag(), control->getValue()});
  }
  std::vector<std::pair<std::int32_t, float>> changes;
};

}  // namespace panoravell::testing
