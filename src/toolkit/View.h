// The base of everything drawn inside the editor's frame.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace panoravell {

class CPaintContext;
class CEditorFrame;
class CControl;
class CGuiEditor;

/// A key as the host passes it to the editor: its character, the host's
/// code for keys without one (arrows, function keys), and modifier bits.
struct CKeyCode {
  std::int32_t character = 0;
  unsigned char virt = 0;
  unsigned char modifier = 0;
};

/// Receives every value change of the controls it is given to.
class CValueListener {
 public:
  virtual ~CValueListener() = default;
  /// context is the event's drawing context, or null for key events.
  virtual void valueChanged(CPaintContext* context, CControl* control) = 0;
};

/// A rectangle of the frame that draws itself and may take the mouse and keys.
/// Reference counted: created with one reference, which passes to the frame
/// when the view is added. User-interface thread only.
class CView {
 public:
  explicit CView(const CRect& size);

  virtual void draw(CPaintContext* context);
  virtual void drawInRect(CPaintContext* context, const CRect& updateRect);
  virtual bool overlapsUpdate(const CRect& updateRect) const;
  virtual void onMouseDown(CPaintContext* context, CPoint where);
  virtual void onMouseMove(CPaintContext* context, CPoint where);
  /// Redraws the view if it is dirty.
  virtual void update(CPaintContext* context);
  virtual std::int32_t onMessage(void* sender, std::int32_t message);
  /// Answers -1 when the key is not handled.
  virtual std::int32_t onKeyDown(CKeyCode& key);
  virtual std::int32_t onKeyUp(CKeyCode& key);
  virtual bool onDrop(void** data, std::int32_t count, std::int32_t type, CPoint where);
  virtual bool onWheel(CPaintContext* context, CPoint where, float distance);
  virtual void loseFocus(CPaintContext* context);
  virtual void takeFocus(CPaintContext* context);
  virtual bool isDirty() const;
  virtual void setDirty(bool state = true);
  virtual void setMouseEnabled(bool state = true);
  virtual bool isMouseEnabled() const;
  virtual void setMouseArea(const CRect& rect);
  virtual CRect& getMouseArea(CRect& rect) const;
  virtual bool hitTest(CPoint where, std::int32_t buttons = -1);
  virtual void setTransparency(bool state);
  virtual bool getTransparency() const;
  virtual void setViewSize(const CRect& rect);
  virtual CRect& getViewSize(CRect& rect) const;
  virtual void setParentView(CView* view);
  virtual void setParentFrame(CEditorFrame* frame);
  virtual CGuiEditor* getEditor() const;
  virtual bool onRemoved(CEditorFrame* frame);
  virtual bool onAttached(CEditorFrame* frame);
  /// Drops one reference; the view is destroyed when the last one goes.
  virtual void release();
  virtual void retain();
  virtual std::int32_t getReferenceCount() const;

  const CRect& size() const { return size_; }
  CEditorFrame* getParentFrame() const { return frame_; }

 protected:
  virtual ~CView();

  CRect size_;
  CRect mouseArea_;
  CEditorFrame* frame_ = nullptr;
  CView* parentView_ = nullptr;

 private:
  std::int32_t references_ = 1;
  bool dirty_ = false;
  bool mouseEnabled_ = true;
  bool transparent_ = false;
};

}  // namespace panoravell
