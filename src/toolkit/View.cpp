#include "toolkit/View.h"

#include "toolkit/Frame.h"

namespace panoravell {

CView::CView(const CRect& size) : size_(size), mouseArea_(size) {}

CView::~CView() = default;

void CView::draw(CPaintContext*) { setDirty(false); }
void CView::drawInRect(CPaintContext* context, const CRect&) { draw(context); }
bool CView::overlapsUpdate(const CRect& updateRect) const { return size_.rectOverlap(updateRect); }
void CView::onMouseDown(CPaintContext*, CPoint) {}
void CView::onMouseMove(CPaintContext*, CPoint) {}
void CView::update(CPaintContext* context) {
  if (isDirty()) {
    draw(context);
    setDirty(false);
  }
}
std::int32_t CView::onMessage(void*, std::int32_t) { return 0; }
std::int32_t CView::onKeyDown(CKeyCode&) { return -1; }
std::int32_t CView::onKeyUp(CKeyCode&) { return -1; }
bool CView::onDrop(void**, std::int32_t, std::int32_t, CPoint) { return false; }
bool CView::onWheel(CPaintContext*, CPoint, float) { return false; }
void CView::loseFocus(CPaintContext*) {}
void CView::takeFocus(CPaintContext*) {}
bool CView::isDirty() const { return dirty_; }
void CView::setDirty(bool state) { dirty_ = state; }
void CView::setMouseEnabled(bool state) { mouseEnabled_ = state; }
bool CView::isMouseEnabled() const { return mouseEnabled_; }
void CView::setMouseArea(const CRect& rect) { mouseArea_ = rect; }
CRect& CView::getMouseArea(CRect& rect) const {
  rect = mouseArea_;
  return rect;
}
bool CView::hitTest(CPoint where, std::int32_t) { return size_.pointInside(where); }
void CView::setTransparency(bool state) { transparent_ = state; }
bool CView::getTransparency() const { return transparent_; }
void CView::setViewSize(const CRect& rect) {
  size_ = rect;
  setDirty(true);
}
CRect& CView::getViewSize(CRect& rect) const {
  rect = size_;
  return rect;
}
void CView::setParentView(CView* view) { parentView_ = view; }
void CView::setParentFrame(CEditorFrame* frame) { frame_ = frame; }
CGuiEditor* CView::getEditor() const { return frame_ != nullptr ? frame_->getEditor() : nullptr; }
bool CView::onRemoved(CEditorFrame*) { return true; }
bool CView::onAttached(CEditorFrame*) { return true; }

void CView::release() {
  if (references_ <= 0) return;
  if (--references_ == 0) delete this;
}
void CView::retain() { ++references_; }
std::int32_t CView::getReferenceCount() const { return references_; }

}  // namespace panoravell
