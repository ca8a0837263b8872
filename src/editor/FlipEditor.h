// The editor base of the product: one frame that shows either the front
// face (the product's controls, supplied by a derived editor) or the back
// face (about text, news and a link to the maker's web site). A click on the
// logo turns it over; each turn removes every view and builds the other face.
#pragma once

#include <atomic>
#include <cstdint>

#include "editor/NewsUpdate.h"
#include "toolkit/DerivedControls.h"
#include "toolkit/Frame.h"

namespace panoravell {

class EditorHost;

/// What the back face shows.
enum BackMode : std::int32_t {
  kBackAbout = 0,
  kBackNewsPrompt = 1,
  kBackNews = 2,
  kBackThanks = 3,
};

/// Controls that never reach the effect.
constexpr std::int32_t kTagNoParameter = 1000;
constexpr std::int32_t kMaxTextLines = 10;

/// Owned by the effect for the effect's whole life; owns its frame and its two
/// face bitmaps from open() to close(). Views belong to the frame;
/// the pointers kept here are plain and are cleared by every face build. The
/// news source outlives the editor.
///
/// Threads: the host calls open, close, idle, getRect, the key events and
/// setKnobMode on its user-interface thread, which need not be the thread that
/// created the effect. Everything that touches a view runs there. Only
/// viewsReady() and frontShown() may be read from other threads.
class FlipEditor : public CGuiEditor, public CValueListener {
 public:
  FlipEditor(EditorHost* host, std::int32_t frontBitmapId, std::int32_t backBitmapId,
             const CRect& frontFlipRect, std::int32_t cornerWidth, std::int32_t cornerHeight,
             const CRect& linkRect, std::int32_t textTop, std::int32_t textBottom,
             std::int32_t textWidth, news::Source& newsSource);
  ~FlipEditor() override;

  /// UI thread. Creates the frame in the host's window and builds a face;
  /// answers 1. Answers 0 and builds nothing when no window could be made
  /// there (no parent, or a parent that is no window).
  std::int32_t open(void* parentWindow) override;
  /// UI thread. Removes the views and destroys the frame.
  void close() override;
  /// UI thread. Redraws what changed, then runs IdleInner().
  void idle() override;
  /// Any thread: shows a parameter value on its control.
  void setParameter(std::int32_t index, float value) override = 0;

  void valueChanged(CPaintContext* context, CControl* control) override;

  void AddFrontViews();
  void AddBackViews(BackMode mode);
  /// Builds the other face: the back always opens on the about text.
  void FlipViews();
  /// Builds the face shown again, after the derived editor changed its layout.
  void RebuildViews();
  /// Adds one line of text below the previous one on the back face; null on failure.
  CStaticText* AddNewText(std::int32_t moveDown, const char* text, std::int32_t fontIndex,
                          std::int32_t fontStyle);
  /// Adds the lines of a news document (at most kMaxTextLines in all).
  void ParseAndAddText(const char* markup);
  /// Asks the desktop to open the maker's web site; failure changes nothing.
  void OpenWebSite();

  /// Any thread: true from the end of the first face build after open() until close().
  bool viewsReady() const { return viewsReady_.load(std::memory_order_acquire); }
  /// Any thread: true while the front face is built.
  bool frontShown() const { return frontShown_.load(std::memory_order_acquire); }
  BackMode backMode() const { return backMode_; }
  std::int32_t textLineCount() const { return textLineCount_; }
  CStaticText* textLine(std::int32_t index) const {
    return index >= 0 && index < textLineCount_ ? textLines_[index] : nullptr;
  }
  /// Sizes of the face pictures (0 when one is missing).
  std::int32_t frontWidth() const { return frontSize_.h; }
  std::int32_t frontHeight() const { return frontSize_.v; }
  std::int32_t backWidth() const { return backSize_.h; }
  std::int32_t backHeight() const { return backSize_.v; }
  CRect& editorRect() { return rect_; }
  const char* productDisplayName() const { return productName_; }
  void setProductDisplayName(const char* name) { productName_ = name; }

  /// The maker's home page and the name the back face shows for it.
  static const char* const kWebAddress;
  static const char* const kWebLinkText;

 protected:
  /// Adds the front controls.
  virtual void AddFrontViewsInner() = 0;
  /// Sets every view pointer of the derived editor to null.
  virtual void ClearInnerViews() = 0;
  virtual void AddBackViewsInner() {}
  /// May widen the editor; runs before anything else is placed on the front.
  virtual void AddFrontSlidingPanel() {}
  virtual void AddBackSlidingPanel() {}
  /// Runs at the end of every idle().
  virtual void IdleInner() {}
  /// Runs after every face build, once the new views are in place.
  virtual void FaceBuilt() {}


 private:
  /// Lets the effect's values and levels reach the face just built.
  void MarkViewsReady();
  /// Removes every view and forgets the pointers to them.
  void ClearFace();
  void AddBackText(BackMode mode);
  void DestroyFrame();

  EditorHost* editorHost_;
  news::Source& news_;
  CHotSpot* flipAreaA_ = nullptr;
  CHotSpot* flipAreaB_ = nullptr;
  CRect textCursor_;
  std::int32_t textLineCount_ = 0;
  CStaticText* textLines_[kMaxTextLines] = {};
  CStaticText* linkText_ = nullptr;
  CHotSpot* linkArea_ = nullptr;
  /// The face pictures are decoded while the editor is open only: a host
  /// may hold many effects whose editors it never opens.
  CBitmap* Face(CBitmap*& face, std::int32_t id);
  void ReleaseFaces();

  std::int32_t frontBitmapId_;
  std::int32_t backBitmapId_;
  CPoint frontSize_;
  CPoint backSize_;
  CBitmap* frontBitmap_ = nullptr;
  CBitmap* backBitmap_ = nullptr;
  std::atomic<bool> viewsReady_{false};
  std::atomic<bool> frontShown_{false};
  CRect frontFlipRect_;
  std::int32_t cornerWidth_;
  std::int32_t cornerHeight_;
  CRect linkRect_;
  std::int32_t textTop_;
  std::int32_t textBottom_;
  std::int32_t textWidth_;
  const char* productName_ = "VST Plugin";
  BackMode backMode_ = kBackAbout;
  bool firstTime_ = false;
};

}  // namespace panoravell
