#include "toolkit/Frame.h"

#include <algorithm>
#include <new>

namespace panoravell {
namespace {

platform::CursorKind gCursorChoice = platform::CursorKind::kArrow;
std::int32_t gKnobMode = 0;

/// Whether tick count a comes before b. The count wraps every 49.7 days, so
/// only their distance can tell, not the size of either: a plain a < b would
/// idle at once after a next tick that wrapped, and idle no more for 49 days
/// once the count wrapped past a next tick that did not.
bool TickBefore(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace

void SetCursorChoice(platform::CursorKind kind) { gCursorChoice = kind; }
platform::CursorKind GetCursorChoice() { return gCursorChoice; }

CEditorFrame::CEditorFrame(const CRect& size, void* parentWindow, CGuiEditor* editor)
    : CView(size), editor_(editor), parentWindow_(parentWindow) {
  if (parentWindow_ != nullptr) {
    window_ = platform::CurrentSystem().CreateChildWindow(parentWindow_, size.width(),
                                                          size.height(), *this);
  }
}

CEditorFrame::~CEditorFrame() {
  removeAll(true);
  setBackground(nullptr);
  window_.reset();
}

template <typename Body>
void CEditorFrame::WithWindowContext(Body&& body) {
  if (window_ == nullptr) return;
  std::unique_ptr<platform::Surface> surface = window_->CreateSurface();
  CPaintContext context(this, surface.get(), window_.get());
  body(context);
}

bool CEditorFrame::addView(CView* view) {
  if (view == nullptr) return false;
  if (views_.size() == views_.capacity()) {
    try {
      views_.reserve(views_.capacity() + kViewGrowth);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  views_.push_back(view);
  view->setParentFrame(this);
  view->onAttached(this);
  return true;
}

bool CEditorFrame::removeView(CView* view, bool withRelease) {
  const auto found = std::find(views_.begin(), views_.end(), view);
  if (found != views_.end()) {
    view->onRemoved(this);
    if (withRelease) view->release();
    views_.erase(found);
  }
  return true;
}

bool CEditorFrame::removeAll(bool withRelease) {
  if (focus_ != nullptr) {
    focus_->loseFocus(nullptr);
    focus_ = nullptr;
  }
  std::vector<CView*> views;
  views.swap(views_);
  for (CView* view : views) {
    view->onRemoved(this);
    if (withRelease) view->release();
  }
  return true;
}

bool CEditorFrame::isChild(CView* view) const {
  return std::find(views_.begin(), views_.end(), view) != views_.end();
}

std::int32_t CEditorFrame::getViewCount() const { return static_cast<std::int32_t>(views_.size()); }

CView* CEditorFrame::getView(std::int32_t index) const {
  if (index < 0 || index >= getViewCount()) return nullptr;
  return views_[static_cast<size_t>(index)];
}

void CEditorFrame::setBackground(CBitmap* background) {
  if (background_ != nullptr) background_->release();
  background_ = background;
  if (background_ != nullptr) background_->retain();
}

void CEditorFrame::draw(CPaintContext* context) {
  firstDrawPending_ = false;
  if (background_ != nullptr) {
    background_->draw(context, CRect(0, 0, background_->getWidth(), background_->getHeight()));
  }
  for (CView* view : views_) view->draw(context);
}

void CEditorFrame::drawInRect(CPaintContext* context, const CRect& updateRect) {
  firstDrawPending_ = false;
  if (background_ != nullptr) {
    background_->draw(context, updateRect, CPoint(updateRect.left, updateRect.top));
  }
  for (CView* view : views_) {
    if (view->overlapsUpdate(updateRect)) view->drawInRect(context, updateRect);
  }
}

void CEditorFrame::onMouseDown(CPaintContext* context, CPoint where) {
  if (focus_ != nullptr) {
    focus_->loseFocus(nullptr);
    focus_ = nullptr;
  }
  const std::int32_t buttons = context != nullptr ? context->getMouseButtons() : -1;
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    CView* view = *it;
    if (view->isMouseEnabled() && view->hitTest(where, buttons)) {
      view->onMouseDown(context, where);
      return;
    }
  }
}

void CEditorFrame::onMouseMove(CPaintContext* context, CPoint where) {
  const std::int32_t buttons = context != nullptr ? context->getMouseButtons() : -1;
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    CView* view = *it;
    if (view->isMouseEnabled() && view->hitTest(where, buttons)) {
      view->onMouseMove(context, where);
      return;
    }
  }
}

bool CEditorFrame::onWheel(CPaintContext* context, CPoint where, float distance) {
  const std::int32_t buttons = context != nullptr ? context->getMouseButtons() : -1;
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    CView* view = *it;
    if (view->isMouseEnabled() && view->hitTest(where, buttons) &&
        view->onWheel(context, where, distance)) {
      return true;
    }
  }
  return false;
}

std::int32_t CEditorFrame::onKeyDown(CKeyCode& key) {
  std::int32_t result = focus_ != nullptr ? focus_->onKeyDown(key) : -1;
  for (auto it = views_.rbegin(); result == -1 && it != views_.rend(); ++it) {
    result = (*it)->onKeyDown(key);
  }
  return result;
}

std::int32_t CEditorFrame::onKeyUp(CKeyCode& key) {
  std::int32_t result = focus_ != nullptr ? focus_->onKeyUp(key) : -1;
  for (auto it = views_.rbegin(); result == -1 && it != views_.rend(); ++it) {
    result = (*it)->onKeyUp(key);
  }
  return result;
}

bool CEditorFrame::onDrop(void** data, std::int32_t count, std::int32_t type, CPoint where) {
  if (focus_ != nullptr) return false;
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    CView* view = *it;
    if (view->isMouseEnabled() && view->size().pointInside(where) &&
        view->onDrop(data, count, type, where)) {
      return true;
    }
  }
  return false;
}

void CEditorFrame::update(CPaintContext* context) {
  if (!open_) return;
  if (isDirty()) {
    draw(context);
    setDirty(false);
    return;
  }
  for (CView* view : views_) view->update(context);
}

bool CEditorFrame::hasDirtyViews() const {
  if (isDirty()) return true;
  return std::any_of(views_.begin(), views_.end(), [](CView* v) { return v->isDirty(); });
}

void CEditorFrame::idle() {
  // Platforms that do not call the toolkit by themselves hand over their
  // waiting events here; a mouse loop inside one of them must not recurse.
  if (window_ != nullptr && !handlingEvents_) {
    handlingEvents_ = true;
    window_->ProcessEvents();
    handlingEvents_ = false;
  }
  if (!open_ || firstDrawPending_ || !hasDirtyViews()) return;
  WithWindowContext([&](CPaintContext& context) { update(&context); });
}

void CEditorFrame::idleTick() {
  if (editor_ != nullptr) editor_->idleTick();
}

std::int32_t CEditorFrame::getKnobMode() const { return CGuiEditor::KnobMode(); }

void CEditorFrame::redrawView(CView* view) {
  WithWindowContext([&](CPaintContext& context) {
    if (view != nullptr && isChild(view)) {
      view->draw(&context);
    } else {
      draw(&context);
    }
  });
}

void CEditorFrame::setFocusView(CView* view) {
  CView* previous = focus_;
  focus_ = view;
  if (previous != nullptr && previous != view) previous->loseFocus(nullptr);
}

void CEditorFrame::getMousePosition(CPoint& point) {
  if (window_ != nullptr) point = window_->PointerPosition();
}

bool CEditorFrame::setSize(std::int32_t width, std::int32_t height) {
  if (!open_ || window_ == nullptr) return false;
  if (width == size_.width() && height == size_.height()) return false;
  CEditorHost* host = editor_ != nullptr ? editor_->host() : nullptr;
  // Where the host's windows are not ours to resize, the host is asked even
  // when it never said it can: many resize their frame on request anyway.
  const bool ownsAncestors = window_->CanResizeAncestors();
  const bool hostResized = host != nullptr && host->ResizeWindow(width, height, !ownsAncestors);
  size_.right = size_.left + width;
  size_.bottom = size_.top + height;
  if (hostResized || !ownsAncestors) return window_->Resize(width, height);
  return window_->ResizeWithAncestors(width, height);
}

void CEditorFrame::OnPaint(platform::Surface& surface, const CRect& update) {
  CPaintContext context(this, &surface, window_.get());
  drawInRect(&context, update);
}

void CEditorFrame::OnMouseDown(CPoint where) {
  WithWindowContext([&](CPaintContext& context) { onMouseDown(&context, where); });
}

void CEditorFrame::OnMouseMove(CPoint where) {
  SetCursorChoice(platform::CursorKind::kArrow);
  WithWindowContext([&](CPaintContext& context) { onMouseMove(&context, where); });
}

bool CEditorFrame::OnWheel(CPoint where, float notches) {
  bool taken = false;
  WithWindowContext([&](CPaintContext& context) { taken = onWheel(&context, where, notches); });
  return taken;
}

platform::CursorKind CEditorFrame::CurrentCursor() { return GetCursorChoice(); }

bool CEditorFrame::OnDrop(void** data, std::int32_t count, std::int32_t type, CPoint where) {
  return onDrop(data, count, type, where);
}

void CEditorFrame::OnDestroyed() {
  open_ = false;
  parentWindow_ = nullptr;
}

CGuiEditor::CGuiEditor(CEditorHost* host) : host_(host) {
  nextIdleTick_ = platform::CurrentSystem().TickCount();
}

std::int32_t CGuiEditor::open(void*) {
  postUpdate();
  return 0;
}

void CGuiEditor::idle() {
  if (inIdleTick_) return;
  if (updatePending_.exchange(false, std::memory_order_relaxed)) update();
  if (frame_ != nullptr) frame_->idle();
}

std::int32_t CGuiEditor::onKeyDown(CKeyCode& key) {
  return frame_ != nullptr ? frame_->onKeyDown(key) : -1;
}

std::int32_t CGuiEditor::onKeyUp(CKeyCode& key) {
  return frame_ != nullptr ? frame_->onKeyUp(key) : -1;
}

std::int32_t CGuiEditor::setKnobMode(std::int32_t mode) {
  gKnobMode = mode;
  return 1;
}

std::int32_t CGuiEditor::KnobMode() { return gKnobMode; }

bool CGuiEditor::onWheel(float) { return false; }

void CGuiEditor::setParameter(std::int32_t, float) { postUpdate(); }

void CGuiEditor::redraw() {
  if (frame_ != nullptr) frame_->redrawView(nullptr);
}

void CGuiEditor::idleTick() {
  platform::System& system = platform::CurrentSystem();
  std::uint32_t now = system.TickCount();
  if (TickBefore(now, nextIdleTick_)) {
    system.Sleep(4);
    now += 4;
    if (TickBefore(now, nextIdleTick_ - 50)) return;
  }
  idle();
  system.DispatchOnePaint();
  nextIdleTick_ = now + 100;
  inIdleTick_ = true;
  if (host_ != nullptr) host_->HostIdle();
  inIdleTick_ = false;
}

}  // namespace panoravell
