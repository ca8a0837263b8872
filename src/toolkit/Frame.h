// The frame (the editor's one native window and the flat list of views in
// it) and the editor base that connects the host's editor requests to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window.h"
#include "toolkit/PaintContext.h"
#include "toolkit/View.h"

namespace panoravell {

class CGuiEditor;

/// How knobs follow a drag, as the host sets it for every editor of the
/// process (effSetEditKnobMode). The toolkit drags the circular modes alike.
enum KnobMode : std::int32_t {
  kCircularKnobMode = 0,
  kRelativeCircularKnobMode = 1,
  kLinearKnobMode = 2,
};

/// The cursor the pointer shows over any frame; views may change it while
/// they handle a mouse move.
void SetCursorChoice(platform::CursorKind kind);
platform::CursorKind GetCursorChoice();

/// Owns its views by reference (one each) and its native window. Views are
/// drawn first to last and hit-tested last to first, so later ones lie on
/// top. User-interface thread only.
class CEditorFrame : public CView, private platform::WindowEvents {
 public:
  static constexpr std::int32_t kViewGrowth = 20;

  /// Creates the child window in parentWindow; with none the frame stays inert.
  CEditorFrame(const CRect& size, void* parentWindow, CGuiEditor* editor);

  void draw(CPaintContext* context) override;
  void drawInRect(CPaintContext* context, const CRect& updateRect) override;
  void onMouseDown(CPaintContext* context, CPoint where) override;
  void onMouseMove(CPaintContext* context, CPoint where) override;
  /// The topmost mouse-enabled view under where that takes the turn.
  bool onWheel(CPaintContext* context, CPoint where, float distance) override;
  void update(CPaintContext* context) override;
  std::int32_t onKeyDown(CKeyCode& key) override;
  std::int32_t onKeyUp(CKeyCode& key) override;
  bool onDrop(void** data, std::int32_t count, std::int32_t type, CPoint where) override;
  CGuiEditor* getEditor() const override { return editor_; }

  /// Appends the view, taking over the caller's reference; false (nothing
  /// added, the caller keeps its reference) when the list cannot grow.
  virtual bool addView(CView* view);
  virtual bool removeView(CView* view, bool withRelease = true);
  virtual bool removeAll(bool withRelease = true);
  virtual bool isChild(CView* view) const;
  virtual std::int32_t getViewCount() const;
  virtual CView* getView(std::int32_t index) const;

  void setBackground(CBitmap* background);
  CBitmap* getBackground() const { return background_; }
  bool setSize(std::int32_t width, std::int32_t height);
  void setOpen(bool state) { open_ = state; }
  bool isOpen() const { return open_; }
  void setFocusView(CView* view);
  CView* getFocusView() const { return focus_; }
  void getMousePosition(CPoint& point);
  /// Redraws the dirty views, once the window has been painted for the first time.
  void idle();
  void idleTick();
  std::int32_t getKnobMode() const;
  /// Draws one view (or, for null or a view not in the list, everything) now.
  void redrawView(CView* view);
  bool hasDirtyViews() const;
  bool isFirstDrawPending() const { return firstDrawPending_; }
  void* getParentWindow() const { return parentWindow_; }
  platform::NativeWindow* window() const { return window_.get(); }

 protected:
  ~CEditorFrame() override;

 private:
  /// Runs body with a drawing context on the window; nothing without one.
  template <typename Body>
  void WithWindowContext(Body&& body);

  void OnPaint(platform::Surface& surface, const CRect& update) override;
  void OnMouseDown(CPoint where) override;
  void OnMouseMove(CPoint where) override;
  bool OnWheel(CPoint where, float notches) override;
  platform::CursorKind CurrentCursor() override;
  bool OnDrop(void** data, std::int32_t count, std::int32_t type, CPoint where) override;
  void OnDestroyed() override;

  CGuiEditor* editor_;
  void* parentWindow_;
  CBitmap* background_ = nullptr;
  std::vector<CView*> views_;
  CView* focus_ = nullptr;
  bool firstDrawPending_ = true;
  bool open_ = true;
  bool handlingEvents_ = false;
  std::unique_ptr<platform::NativeWindow> window_;
};

/// What an editor asks of the host it lives in. Each plug-in format's glue
/// implements it; the toolkit calls it on the user-interface thread.
class CEditorHost {
 public:
  virtual ~CEditorHost() = default;
  /// A control starts and ends a gesture (a drag, a wheel notch) on the
  /// parameter with this tag, so that the host records it as one.
  virtual void BeginEdit(std::int32_t tag) = 0;
  virtual void EndEdit(std::int32_t tag) = 0;
  /// Asks the host to make the window the editor sits in this size; true
  /// when it did. hostMustAsk: the editor's window cannot resize the host's
  /// windows itself, so the host is asked even when it never said it can.
  virtual bool ResizeWindow(std::int32_t width, std::int32_t height, bool hostMustAsk) = 0;
  /// Lets the host do its own work while a control tracks the mouse.
  virtual void HostIdle() = 0;
};

/// The editor base of the product's editors: owns the frame from open to
/// close and keeps the host served while a control tracks the mouse. The
/// format's glue owns the editor and passes the host's editor requests on;
/// all of them come on the host's user-interface thread, as does everything
/// here but postUpdate().
class CGuiEditor {
 public:
  /// host may be null: nobody hears of edits, nobody resizes.
  explicit CGuiEditor(CEditorHost* host);
  virtual ~CGuiEditor() = default;
  CGuiEditor(const CGuiEditor&) = delete;
  CGuiEditor& operator=(const CGuiEditor&) = delete;

  /// The editor's size, as the host should make room for it.
  const CRect& getRect() const { return rect_; }
  /// Opens the editor inside the host's window; 1 when it is open.
  virtual std::int32_t open(void* parentWindow);
  virtual void close() {}
  /// Runs a pending update, then redraws what changed.
  virtual void idle();
  /// Runs from idle() once an update was posted.
  virtual void update() {}
  /// Any thread: asks for update() at the next idle.
  void postUpdate() { updatePending_.store(true, std::memory_order_relaxed); }
  /// Answer 1 when the key was used, -1 when not.
  virtual std::int32_t onKeyDown(CKeyCode& key);
  virtual std::int32_t onKeyUp(CKeyCode& key);
  /// The host's knob mode: 0 circular, 1 relative circular, 2 linear.
  virtual std::int32_t setKnobMode(std::int32_t mode);
  virtual bool onWheel(float distance);
  /// Shows a parameter value; the base only asks for an update.
  virtual void setParameter(std::int32_t index, float value);
  /// Draws the whole frame now.
  virtual void redraw();
  /// The idle pass used inside mouse loops: about one full pass every 100 ms.
  virtual void idleTick();

  CEditorFrame* getFrame() const { return frame_; }
  CEditorHost* host() const { return host_; }
  /// The knob mode the host set, shared by every editor in the process.
  static std::int32_t KnobMode();

 protected:
  CEditorHost* host_;
  CRect rect_;
  CEditorFrame* frame_ = nullptr;
  std::uint32_t nextIdleTick_ = 0;
  bool inIdleTick_ = false;

 private:
  std::atomic<bool> updatePending_{false};
};

}  // namespace panoravell
