// How the product's editor meets the plug-in it belongs to, whatever the
// plug-in format: what the editor asks of the plug-in (EditorHost) and what
// the plug-in tells the editor (StereoEditorPort). Each format's glue
// implements the first and calls the second.
#pragma once

#include <cstdint>

#include "toolkit/Frame.h"

namespace panoravell {

/// What the editor asks of the plug-in and its host, beyond what the toolkit
/// asks (edit gestures, resizing, host idle). User-interface thread.
class EditorHost : public CEditorHost {
 public:
  /// The parameter's current normalised value.
  virtual float GetParameter(std::int32_t index) = 0;
  /// The user moved a control: the plug-in takes the normalised value and
  /// the host records it as automation.
  virtual void ChangeParameter(std::int32_t index, float value) = 0;
  /// Sends every current value to the editor again, through its
  /// setParameter(), so that newly built controls show them.
  virtual void RefreshValues() = 0;
};

/// The plug-in's view of its editor: values to show and meter levels.
class StereoEditorPort {
 public:
  virtual ~StereoEditorPort() = default;
  /// Any thread: shows a parameter value (normalised) as the plug-in
  /// received it.
  virtual void setParameter(std::int32_t index, float value) = 0;
  /// Audio thread: true while the editor is open and its views are built.
  virtual bool ViewsReady() const = 0;
  /// Audio thread: a block's output peaks and its duration in seconds.
  virtual void SetOutputLevels(float left, float right, float seconds) = 0;
};

}  // namespace panoravell
