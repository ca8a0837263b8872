// The editor as the effect base layer sees it. The effect owns its editor for
// the effect's whole life; the host opens and closes the window any number of
// times. Every operation is called on the host's user-interface thread.
#pragma once

#include "core/aeffect.h"

namespace panoravell {

class EffectEditor {
 public:
  virtual ~EffectEditor() = default;
  /// Stores the address of the editor's rectangle in *rect; answers 1 when given.
  virtual VstInt32 getRect(ERect** rect) = 0;
  /// Opens the editor inside the host's parent window; answers 1 on success.
  virtual VstInt32 open(void* parentWindow) = 0;
  virtual void close() = 0;
  /// Called repeatedly by the host while the editor is open.
  virtual void idle() = 0;
  virtual void update() = 0;
  virtual void postUpdate() = 0;
  /// Answers 1 when the key was used, 0 when the host should handle it.
  virtual VstInt32 onKeyDown(VstKeyCode& key) = 0;
  virtual VstInt32 onKeyUp(VstKeyCode& key) = 0;
  virtual VstInt32 setKnobMode(VstInt32 mode) = 0;
};

}  // namespace panoravell
