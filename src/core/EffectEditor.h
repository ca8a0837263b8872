// The editor as the effect base layer sees it. The effect owns its editor for
// the effect's whole life; the host opens and closes the window any number of
// times.
//
// Threads: the host reaches getRect, open, close, idle, the key events and
// setKnobMode through the dispatcher, always on its user-interface thread: the
// thread its windows run on, which need not be the thread that created the
// effect, and never the audio thread.
#pragma once

#include "core/aeffect.h"

namespace panoravell {

class EffectEditor {
 public:
  /// Called when the effect is destroyed (effClose), on the UI thread.
  virtual ~EffectEditor() = default;
  /// effEditGetRect, UI thread; hosts ask before open and may ask again while
  /// the editor is open. Stores the address of the editor's rectangle in *rect;
  /// answers 1 when given.
  virtual VstInt32 getRect(ERect** rect) = 0;
  /// effEditOpen, UI thread: opens the editor inside the host's parent window;
  /// answers 1 on success.
  virtual VstInt32 open(void* parentWindow) = 0;
  /// effEditClose, UI thread.
  virtual void close() = 0;
  /// effEditIdle, UI thread, repeatedly while the editor is open.
  virtual void idle() = 0;
  /// Not a host request: the editor calls it from idle() once an update was posted.
  virtual void update() = 0;
  /// Not a host request: the effect calls it when a parameter changed, so on
  /// whichever thread set the parameter, the audio thread included. It should
  /// only note that update() is due.
  virtual void postUpdate() = 0;
  /// effEditKeyDown and effEditKeyUp, UI thread, while the editor is open.
  /// Answers 1 when the key was used; 0 or -1 when not, and the host then
  /// handles it (the dispatcher answers 0 for both).
  virtual VstInt32 onKeyDown(VstKeyCode& key) = 0;
  virtual VstInt32 onKeyUp(VstKeyCode& key) = 0;
  /// effSetEditKnobMode, UI thread, whether or not the editor is open.
  virtual VstInt32 setKnobMode(VstInt32 mode) = 0;
};

}  // namespace panoravell
