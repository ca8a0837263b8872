#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_platform.h"
#include "toolkit/Frame.h"

namespace panoravell {
namespace {

using testing::DrawOp;
using testing::TestSystem;

/// A view that records what reaches it.
class ProbeView : public CView {
 public:
  ProbeView(const CRect& size, std::vector<std::string>& events, std::string name,
            std::int32_t keyAnswer = -1)
      : CView(size), events_(events), name_(std::move(name)), keyAnswer_(keyAnswer) {}
  void draw(CPaintContext* context) override {
    events_.push_back(name_ + ".draw");
    CView::draw(context);
  }
  void onMouseDown(CPaintContext*, CPoint) override { events_.push_back(name_ + ".down"); }
  void onMouseMove(CPaintContext*, CPoint) override { events_.push_back(name_ + ".move"); }
  std::int32_t onKeyDown(CKeyCode&) override {
    events_.push_back(name_ + ".key");
    return keyAnswer_;
  }
  void loseFocus(CPaintContext*) override { events_.push_back(name_ + ".lose"); }
  bool onWheel(CPaintContext*, CPoint, float distance) override {
    events_.push_back(name_ + ".wheel " + std::to_string(static_cast<int>(distance)));
    return takesWheel;
  }
  ~ProbeView() override { events_.push_back(name_ + ".gone"); }

  bool takesWheel = false;

 private:
  std::vector<std::string>& events_;
  std::string name_;
  std::int32_t keyAnswer_;
};

class FakeHost : public CEditorHost {
 public:
  void HostIdle() override { ++idles; }
  bool ResizeWindow(std::int32_t, std::int32_t, bool) override { return hostSizes; }
  void BeginEdit(std::int32_t tag) override { edits.push_back(tag); }
  void EndEdit(std::int32_t tag) override { edits.push_back(-1 - tag); }
  int idles = 0;
  bool hostSizes = false;
  std::vector<std::int32_t> edits;
};

/// An editor that opens a frame of 200 x 100 in a fake parent window.
class TestEditor : public CGuiEditor {
 public:
  explicit TestEditor(FakeHost* host) : CGuiEditor(host) {}
  std::int32_t open(void* parent) override {
    CGuiEditor::open(parent);
    frame_ = new CEditorFrame(CRect(0, 0, 200, 100), parent, this);
    return 1;
  }
  void close() override {
    if (frame_ != nullptr) frame_->release();
    frame_ = nullptr;
  }
  void idle() override {
    ++idles;
    CGuiEditor::idle();
  }
  int idles = 0;
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    effect = new FakeHost;
    editor = new TestEditor(effect);
    editor->open(&parentWindow);
    frame = editor->getFrame();
  }
  void TearDown() override {
    editor->close();
    delete editor;
    delete effect;
  }
  ProbeView* Add(const CRect& size, const std::string& name, std::int32_t keyAnswer = -1) {
    auto* view = new ProbeView(size, events, name, keyAnswer);
    frame->addView(view);
    return view;
  }
  void Click(CPoint where, std::int32_t buttons = kLButton) {
    system.lastWindow->Script({{buttons, where}});
    system.lastWindow->events.OnMouseDown(where);
  }

  TestSystem system;
  int parentWindow = 0;
  FakeHost* effect;
  TestEditor* editor;
  CEditorFrame* frame;
  std::vector<std::string> events;
};

TEST(Geometry, EdgesAreInsideAndTouchingRectanglesOverlap) {
  const CRect r(10, 20, 30, 40);
  const struct {
    CPoint p;
    bool inside;
  } points[] = {{{10, 20}, true},  {{30, 40}, true}, {{31, 40}, false},
                {{30, 41}, false}, {{9, 25}, false}, {{20, 30}, true}};
  for (const auto& c : points) EXPECT_EQ(r.pointInside(c.p), c.inside) << c.p.h << "," << c.p.v;
  EXPECT_TRUE(r.rectOverlap(CRect(30, 40, 50, 50)));
  EXPECT_FALSE(r.rectOverlap(CRect(31, 0, 50, 50)));
  EXPECT_EQ(CRect(CPoint(30, 5), CPoint(10, 25)), CRect(10, 5, 30, 25));
  EXPECT_EQ(CRect(1, 2, 3, 4).offset(10, 20), CRect(11, 22, 13, 24));
  EXPECT_EQ((CColor{1, 2, 3, 9}), (CColor{1, 2, 3, 0}));
  EXPECT_EQ((CColor{1, 2, 3, 0}).packed(), 0x030201u);
}

TEST_F(FrameTest, ClicksGoToTheTopmostEnabledViewIncludingItsEdges) {
  Add(CRect(0, 0, 100, 50), "below");
  ProbeView* above = Add(CRect(50, 0, 150, 50), "above");
  Click(CPoint(100, 50));
  Click(CPoint(10, 10));
  Click(CPoint(150, 50));
  above->setMouseEnabled(false);
  Click(CPoint(60, 10));
  Click(CPoint(199, 99));
  EXPECT_EQ(events,
            (std::vector<std::string>{"above.down", "below.down", "above.down", "below.down"}));
}

TEST_F(FrameTest, MovesGoToTheTopmostViewAndResetTheCursor) {
  Add(CRect(0, 0, 100, 50), "view");
  SetCursorChoice(platform::CursorKind::kHand);
  system.lastWindow->events.OnMouseMove(CPoint(5, 5));
  EXPECT_EQ(system.lastWindow->events.CurrentCursor(), platform::CursorKind::kArrow);
  EXPECT_EQ(events, std::vector<std::string>{"view.move"});
}

TEST_F(FrameTest, WheelGoesToTheTopmostViewUnderThePointerThatTakesIt) {
  ProbeView* below = Add(CRect(0, 0, 100, 50), "below");
  ProbeView* above = Add(CRect(50, 0, 150, 50), "above");
  Add(CRect(0, 60, 10, 70), "elsewhere");
  below->takesWheel = true;
  platform::WindowEvents& window = system.lastWindow->events;
  EXPECT_TRUE(window.OnWheel(CPoint(60, 10), 1.0f)) << "passed on by the view above";
  above->takesWheel = true;
  EXPECT_TRUE(window.OnWheel(CPoint(60, 10), -2.0f));
  above->setMouseEnabled(false);
  EXPECT_TRUE(window.OnWheel(CPoint(60, 10), 3.0f));
  EXPECT_FALSE(window.OnWheel(CPoint(190, 90), 1.0f)) << "no view there";
  EXPECT_EQ(events, (std::vector<std::string>{"above.wheel 1", "below.wheel 1", "above.wheel -2",
                                              "below.wheel 3"}));
}

TEST_F(FrameTest, KeysGoToTheFocusViewFirstThenLastToFirst) {
  CKeyCode key{};
  EXPECT_EQ(frame->onKeyDown(key), -1) << "nobody handles keys";
  ProbeView* first = Add(CRect(0, 0, 10, 10), "first", 7);
  Add(CRect(0, 0, 10, 10), "second");
  EXPECT_EQ(frame->onKeyDown(key), 7);
  EXPECT_EQ(events, (std::vector<std::string>{"second.key", "first.key"}));
  events.clear();
  ProbeView* third = Add(CRect(0, 0, 10, 10), "third", 3);
  frame->setFocusView(first);
  EXPECT_EQ(editor->onKeyDown(key), 7);
  EXPECT_EQ(events, std::vector<std::string>{"first.key"});
  events.clear();
  frame->setFocusView(third);
  EXPECT_EQ(events, std::vector<std::string>{"first.lose"});
  events.clear();
  Click(CPoint(150, 90));
  EXPECT_EQ(frame->getFocusView(), nullptr) << "a click anywhere ends the focus";
  EXPECT_EQ(events, std::vector<std::string>{"third.lose"});
}

TEST_F(FrameTest, ViewListHoldsEveryViewAndReleasesThem) {
  for (int i = 0; i < 20; ++i) Add(CRect(0, 0, 1, 1), "v");
  ProbeView* extra = Add(CRect(0, 0, 1, 1), "extra");
  EXPECT_EQ(frame->getViewCount(), 21);
  EXPECT_EQ(frame->getView(21), nullptr);
  EXPECT_EQ(frame->getView(-1), nullptr);
  EXPECT_EQ(frame->getView(20), extra);

  extra->retain();
  EXPECT_TRUE(frame->removeView(extra, true));
  EXPECT_EQ(extra->getReferenceCount(), 1);
  EXPECT_FALSE(frame->isChild(extra));
  EXPECT_TRUE(frame->removeView(extra, true)) << "a view not in the list still answers true";
  extra->release();
  EXPECT_EQ(events.back(), "extra.gone");

  frame->removeAll(true);
  EXPECT_EQ(frame->getViewCount(), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "v.gone"), 20);
}

TEST_F(FrameTest, IdleDrawsNothingBeforeTheFirstPaintThenOnlyDirtyViews) {
  ProbeView* a = Add(CRect(0, 0, 50, 50), "a");
  ProbeView* b = Add(CRect(60, 0, 100, 50), "b");
  a->setDirty(true);
  editor->idle();
  EXPECT_TRUE(events.empty());

  testing::RecordingSurface paint(system.log);
  system.lastWindow->events.OnPaint(paint, CRect(55, 0, 200, 100));
  EXPECT_EQ(events, std::vector<std::string>{"b.draw"}) << "only views in the update region";
  events.clear();

  editor->idle();
  EXPECT_EQ(events, std::vector<std::string>{"a.draw"});
  events.clear();
  editor->idle();
  EXPECT_TRUE(events.empty()) << "nothing dirty any more";
  b->setDirty(true);
  frame->setOpen(false);
  editor->idle();
  EXPECT_TRUE(events.empty()) << "a closed frame draws nothing";
}

TEST_F(FrameTest, BackgroundIsDrawnFromTheUpdateCorner) {
  system.bitmaps[130] = {276, 189};
  auto* background = new CBitmap(130);
  frame->setBackground(background);
  EXPECT_EQ(background->getReferenceCount(), 2);
  background->release();
  testing::RecordingSurface paint(system.log);
  system.lastWindow->events.OnPaint(paint, CRect(10, 20, 30, 40));
  ASSERT_EQ(system.log.size(), 1u);
  EXPECT_EQ(system.log[0].kind, DrawOp::kBlit);
  EXPECT_EQ(system.log[0].rect, CRect(10, 20, 30, 40));
  EXPECT_EQ(system.log[0].source, CPoint(10, 20));
  frame->redrawView(nullptr);
  EXPECT_EQ(system.log.back().rect, CRect(0, 0, 276, 189));
  EXPECT_EQ(system.log.back().source, CPoint(0, 0));
}

TEST_F(FrameTest, MissingBitmapsDrawNothing) {
  auto* missing = new CBitmap(999);
  EXPECT_EQ(missing->getWidth(), 0);
  EXPECT_FALSE(missing->isLoaded());
  frame->setBackground(missing);
  missing->release();
  frame->redrawView(nullptr);
  EXPECT_TRUE(system.log.empty());
}

TEST_F(FrameTest, IdleTickThrottlesToOnePassEvery100Milliseconds) {
  const struct {
    std::uint32_t after;
    bool idles;
    bool sleeps;
  } cases[] = {{45, false, true},
               {46, true, true},
               {99, true, true},
               {100, true, false},
               {250, true, false}};
  for (const auto& c : cases) {
    editor->idleTick();  // idles and sets the next tick 100 ms on
    const std::uint32_t start = system.now;
    const int idlesBefore = editor->idles;
    const int hostIdlesBefore = effect->idles;
    system.sleeps.clear();
    system.now = start + c.after;
    editor->idleTick();
    EXPECT_EQ(editor->idles - idlesBefore, c.idles ? 1 : 0) << c.after;
    EXPECT_EQ(effect->idles - hostIdlesBefore, c.idles ? 1 : 0) << c.after;
    EXPECT_EQ(system.sleeps, c.sleeps ? std::vector<int>{4} : std::vector<int>{}) << c.after;
    system.now += 1000;
  }
}

TEST_F(FrameTest, IdleTickKeepsItsPaceWhenTheTickCountWraps) {
  // The count wraps after 2^32 ms; the next tick may lie past the wrap, and
  // the count may have wrapped since it was set.
  const struct {
    std::uint32_t start;
    std::uint32_t after;
    bool idles;
    bool sleeps;
  } cases[] = {{0xFFFFFFC0u, 10, false, true},  {0xFFFFFFC0u, 46, true, true},
               {0xFFFFFFC0u, 100, true, false}, {0xFFFFFF80u, 45, false, true},
               {0xFFFFFF80u, 150, true, false}, {0xFFFFFFFFu, 1, false, true},
               {0xFFFFFFFFu, 120, true, false}};
  for (const auto& c : cases) {
    system.now = c.start;
    FakeHost host;
    TestEditor ticking(&host);
    ticking.idleTick();  // idles and sets the next tick 100 ms on
    system.sleeps.clear();
    system.now = c.start + c.after;
    ticking.idleTick();
    EXPECT_EQ(ticking.idles, c.idles ? 2 : 1) << c.start << " + " << c.after;
    EXPECT_EQ(system.sleeps, c.sleeps ? std::vector<int>{4} : std::vector<int>{})
        << c.start << " + " << c.after;
  }
}

TEST_F(FrameTest, HostIdleInsideAnIdleTickDoesNotReenterTheEditor) {
  struct ReenteringEffect : FakeHost {
    TestEditor* editor = nullptr;
    void HostIdle() override {
      FakeHost::HostIdle();
      editor->idle();  // a host may call the editor's idle from its own idle
    }
  };
  // The editor's own pass and the host's nested call: only the first reaches the frame.
  ProbeView* view = Add(CRect(0, 0, 10, 10), "v");
  testing::RecordingSurface paint(system.log);
  system.lastWindow->events.OnPaint(paint, CRect(0, 0, 200, 100));
  events.clear();
  ReenteringEffect reentering;
  TestEditor nested(&reentering);
  reentering.editor = &nested;
  nested.open(&parentWindow);
  nested.idleTick();
  EXPECT_EQ(reentering.idles, 1);
  nested.close();
  (void)view;
}

TEST_F(FrameTest, SetSizeAsksTheHostFirst) {
  EXPECT_FALSE(frame->setSize(200, 100)) << "unchanged size";
  effect->hostSizes = true;
  EXPECT_TRUE(frame->setSize(300, 120));
  EXPECT_EQ(system.lastWindow->resizes, 1);
  effect->hostSizes = false;
  EXPECT_TRUE(frame->setSize(320, 140));
  EXPECT_EQ(system.lastWindow->ancestorResizes, 1);
  EXPECT_EQ(frame->size(), CRect(0, 0, 320, 140));
  frame->setOpen(false);
  EXPECT_FALSE(frame->setSize(10, 10));
}

TEST_F(FrameTest, DestroyedWindowClosesTheFrame) {
  system.lastWindow->events.OnDestroyed();
  EXPECT_FALSE(frame->isOpen());
  EXPECT_EQ(frame->getParentWindow(), nullptr);
}

TEST(FrameWithoutParent, StaysInert) {
  TestSystem system;
  auto* frame = new CEditorFrame(CRect(0, 0, 10, 10), nullptr, nullptr);
  EXPECT_EQ(system.lastWindow, nullptr);
  frame->idle();
  frame->redrawView(nullptr);
  EXPECT_FALSE(frame->setSize(20, 20));
  EXPECT_TRUE(system.log.empty());
  frame->release();
}

TEST_F(FrameTest, KnobModeIsSharedByEveryEditor) {
  EXPECT_EQ(editor->setKnobMode(2), 1);
  EXPECT_EQ(frame->getKnobMode(), 2);
  editor->setKnobMode(0);
  EXPECT_EQ(CGuiEditor::KnobMode(), 0);
}

TEST(PaintContext, FontTableAndDrawingGeometry) {
  std::vector<DrawOp> log;
  testing::RecordingSurface surface(log);
  CPaintContext context(nullptr, &surface, nullptr);
  EXPECT_EQ(context.clipRect(), CRect(0, 0, 1000, 1000));

  context.setFont(9, 0, 0);
  EXPECT_EQ(context.fontSize(), 12);
  EXPECT_STREQ(context.font().face, "Arial");
  EXPECT_TRUE(context.font().bold);
  context.setFont(kSymbolFont, 0, kBoldFace);
  EXPECT_EQ(context.fontSize(), 13);
  EXPECT_STREQ(context.font().face, "Symbol");
  EXPECT_TRUE(context.font().bold && context.font().decorative);
  context.setFont(kNormalFontSmall, 0, kItalicFace | kUnderlineFace);
  EXPECT_EQ(context.fontSize(), 11);
  EXPECT_FALSE(context.font().bold);
  EXPECT_TRUE(context.font().italic && context.font().underline);
  context.setFont(kNormalFont, 20, 0);
  EXPECT_EQ(context.fontSize(), 20);

  context.fillRect(CRect(10, 10, 20, 20));
  context.drawRect(CRect(10, 10, 20, 20));
  context.drawText(nullptr, CRect(0, 0, 10, 10), true, kLeftText);
  context.drawText("x", CRect(0, 0, 10, 10), false, 5);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].rect, CRect(11, 11, 20, 20)) << "the fill stays inside the outline";
  EXPECT_EQ(log[0].colour, kBlackCColor);
  EXPECT_EQ(log[1].from, CPoint(10, 10));
  EXPECT_EQ(log[1].to, CPoint(20, 10));
  EXPECT_EQ(log[4].to, CPoint(10, 10));
  EXPECT_EQ(log[5].align, platform::TextAlign::kLeft) << "unknown alignments draw left";
  EXPECT_FALSE(log[5].opaque);
}

}  // namespace
}  // namespace panoravell
