#include "editor/FlipEditor.h"

#include <string>
#include <vector>

#include "core/Assert.h"
#include "dsp/StereoProcessor.h"
#include "editor/EditorHost.h"
#include "editor/Markup.h"
#include "platform/window.h"
#include "support/PersistantStorage.h"

PANORAVELL_BUILD_RECORD(FlipEditor);

namespace panoravell {
namespace {

/// Every line of text on the back face is this high.
constexpr std::int32_t kTextLineHeight = 20;
/// The first line sits a little below the top of the information area.
constexpr std::int32_t kTextInset = 3;
/// The markup's default step between lines; a first line with it lands where
/// a fixed first line would.
constexpr std::int32_t kMarkupStep = 15;

const char kCopyright[] = "Copyright (c) Vorel Audio";

/// Where "[here]" stands in the prompt, relative to the information area.
constexpr CRect kHereArea(39, 70, 61, 79);

}  // namespace

const char* const FlipEditor::kWebAddress = "http://www.vorelaudio.com/";
const char* const FlipEditor::kWebLinkText = "www.vorelaudio.com";

FlipEditor::FlipEditor(EditorHost* host, std::int32_t frontBitmapId, std::int32_t backBitmapId,
                       const CRect& frontFlipRect, std::int32_t cornerWidth,
                       std::int32_t cornerHeight, const CRect& linkRect, std::int32_t textTop,
                       std::int32_t textBottom, std::int32_t textWidth, news::Source& newsSource)
    : CGuiEditor(host),
      editorHost_(host),
      news_(newsSource),
      frontBitmapId_(frontBitmapId),
      backBitmapId_(backBitmapId),
      frontFlipRect_(frontFlipRect),
      cornerWidth_(cornerWidth),
      cornerHeight_(cornerHeight),
      linkRect_(linkRect),
      textTop_(textTop),
      textBottom_(textBottom),
      textWidth_(textWidth) {
  Guarded("FlipEditor::FlipEditor", [&] {
    platform::System& system = platform::CurrentSystem();
    system.BitmapSize(frontBitmapId, frontSize_.h, frontSize_.v);
    system.BitmapSize(backBitmapId, backSize_.h, backSize_.v);
    rect_ = CRect(0, 0, frontWidth(), frontHeight());
  });
}

FlipEditor::~FlipEditor() {
  // A host may destroy the effect with the editor still open.
  DestroyFrame();
}

CBitmap* FlipEditor::Face(CBitmap*& face, std::int32_t id) {
  if (face == nullptr) face = new CBitmap(id);
  return face;
}

void FlipEditor::ReleaseFaces() {
  for (CBitmap** face : {&frontBitmap_, &backBitmap_}) {
    if (*face != nullptr) (*face)->release();
    *face = nullptr;
  }
}

std::int32_t FlipEditor::open(void* parentWindow) {
  std::int32_t opened = 0;
  Guarded("FlipEditor::open", [&] {
    DestroyFrame();
    CGuiEditor::open(parentWindow);
    frame_ = new CEditorFrame(CRect(0, 0, frontWidth(), frontHeight()), parentWindow, this);
    // Without a window in the host's there is nothing to show, and the
    // month's prompt waits for an opening that can show it.
    if (frame_->window() == nullptr) {
      DestroyFrame();
      return;
    }
    opened = 1;
    // Once a month the first opening offers the news instead of the front.
    // The process remembers the month as well, for settings that cannot.
    std::int32_t shownMonth = -1;
    if (!ReadSettingInt(CompanyKey, news::kMonthValueName, shownMonth)) firstTime_ = true;
    const std::int32_t month = news_.CurrentMonth();
    if (shownMonth == month || news_.LastPromptMonth() == month) {
      AddFrontViews();  // marks the views ready itself
    } else {
      AddBackViews(kBackNewsPrompt);
      WriteSettingInt(CompanyKey, news::kMonthValueName, month);
      news_.RememberPrompt(month);
      MarkViewsReady();
    }
  });
  return opened;
}

void FlipEditor::MarkViewsReady() {
  viewsReady_.store(true, std::memory_order_release);
  // The new controls show the current values once the effect sends them again.
  if (editorHost_ != nullptr) editorHost_->RefreshValues();
  FaceBuilt();
}

void FlipEditor::close() {
  Guarded("FlipEditor::close", [&] { DestroyFrame(); });
}

void FlipEditor::DestroyFrame() {
  viewsReady_.store(false, std::memory_order_release);
  frontShown_.store(false, std::memory_order_release);
  if (frame_ != nullptr) {
    CEditorFrame* frame = frame_;
    frame_ = nullptr;
    frame->removeAll(true);
    frame->release();
  }
  ReleaseFaces();
}

void FlipEditor::idle() {
  CGuiEditor::idle();
  IdleInner();
}

void FlipEditor::ClearFace() {
  if (frame_ != nullptr) frame_->removeAll(true);
  flipAreaA_ = nullptr;
  flipAreaB_ = nullptr;
  linkText_ = nullptr;
  linkArea_ = nullptr;
  for (CStaticText*& line : textLines_) line = nullptr;
  textLineCount_ = 0;
  ClearInnerViews();
}

void FlipEditor::AddFrontViews() {
  Guarded("FlipEditor::AddFrontViews", [&] {
    if (frame_ == nullptr) return;
    frontShown_.store(true, std::memory_order_release);
    ClearFace();
    frame_->setBackground(Face(frontBitmap_, frontBitmapId_));
    AddFrontSlidingPanel();
    AddFrontViewsInner();

    flipAreaA_ = new CHotSpot(frontFlipRect_, this, true);
    const CRect corner(rect_.right - cornerWidth_, rect_.bottom - cornerHeight_, rect_.right,
                       rect_.bottom);
    flipAreaB_ = new CHotSpot(corner, this, true);
    frame_->addView(flipAreaA_);
    frame_->addView(flipAreaB_);

    MarkViewsReady();
    frame_->setOpen(true);
    frame_->setDirty(true);
    idle();
  });
}

void FlipEditor::AddBackViews(BackMode mode) {
  Guarded("FlipEditor::AddBackViews", [&] {
    if (frame_ == nullptr) return;
    backMode_ = mode;
    frontShown_.store(false, std::memory_order_release);
    ClearFace();
    frame_->setBackground(Face(backBitmap_, backBitmapId_));
    AddBackSlidingPanel();

    const std::int32_t width = backWidth();
    const CRect back(0, 0, width, backHeight());
    textCursor_ = CRect(0, textTop_ + kTextInset, width, textTop_ + kTextInset + kTextLineHeight);
    AddBackText(mode);

    flipAreaA_ = new CHotSpot(back, this, false);
    frame_->addView(flipAreaA_);
    if (backMode_ == kBackNewsPrompt) {
      // Over the word "[here]" of the prompt's fourth line.
      CRect here = kHereArea;
      here.offset((width - textWidth_) / 2, textTop_);
      flipAreaB_ = new CHotSpot(here, this, true);
      frame_->addView(flipAreaB_);
    } else {
      linkText_ = new CStaticText(linkRect_, kWebLinkText, kNormalFontSmall, kBoldFace);
      frame_->addView(linkText_);
      linkArea_ = new CHotSpot(linkRect_, this, true);
      frame_->addView(linkArea_);
    }
    AddBackViewsInner();
    FaceBuilt();
    frame_->setDirty(true);
  });
}

void FlipEditor::AddBackText(BackMode mode) {
  switch (mode) {
    case kBackAbout:
      AddNewText(0, productName_, kNormalFontBig, kBoldFace);
      AddNewText(20, kCopyright, kNormalFont, 0);
      AddNewText(25, "VST technology by", kNormalFontSmall, 0);
      AddNewText(15, "Steinberg Media Technologies AG", kNormalFontSmall, 0);
      break;
    case kBackNewsPrompt:
      AddNewText(0, "Vorel Audio News Update", kNormalFont, kBoldFace);
      AddNewText(30, "This plugin is about to check for", kNormalFontVerySmall, 0);
      AddNewText(15, "Vorel Audio news (which is very quick).", kNormalFontVerySmall, 0);
      AddNewText(15, "Click [here] to not open a connection.", kNormalFontVerySmall, 0);
      AddNewText(15, "Click anywhere else to continue.", kNormalFontVerySmall, 0);
      break;
    case kBackNews: {
      // Blocks this thread until the fetch ends; the client bounds how long.
      std::string markup;
      const std::string url =
          news::RequestUrl(news_.Server(), textBottom_ - textTop_, textWidth_, firstTime_);
      if (news::Fetch(url, news_.Limits(), markup)) ParseAndAddText(markup.c_str());
      if (textLineCount_ == 0) backMode_ = kBackThanks;
      break;
    }
    case kBackThanks: break;
  }
  if (backMode_ == kBackThanks) {
    AddNewText(0, "Thankyou for using this", kNormalFont, 0);
    AddNewText(20, "Vorel Audio product", kNormalFont, 0);
    AddNewText(30, "Click the link below to visit our web", kNormalFontSmall, 0);
    AddNewText(15, "site.  Click anywhere else to start", kNormalFontSmall, 0);
    AddNewText(15, "using this plug-in.", kNormalFontSmall, 0);
  }
}

void FlipEditor::FlipViews() {
  if (frontShown()) {
    AddBackViews(kBackAbout);
  } else {
    AddFrontViews();
  }
}

void FlipEditor::RebuildViews() {
  if (frontShown()) {
    AddFrontViews();
  } else {
    AddBackViews(kBackAbout);
  }
}

CStaticText* FlipEditor::AddNewText(std::int32_t moveDown, const char* text, std::int32_t fontIndex,
                                    std::int32_t fontStyle) {
  CStaticText* line = nullptr;
  Guarded("FlipEditor::AddNewText", [&] {
    if (frame_ == nullptr || textLineCount_ >= kMaxTextLines) return;
    textCursor_ = NextTextLine(textCursor_, moveDown);
    auto* created = new CStaticText(textCursor_, text, fontIndex, fontStyle);
    if (!frame_->addView(created)) {
      created->release();
      return;
    }
    textLines_[textLineCount_++] = created;
    line = created;
  });
  return line;
}

void FlipEditor::ParseAndAddText(const char* markup) {
  Guarded("FlipEditor::ParseAndAddText", [&] {
    textCursor_ = NextTextLine(textCursor_, -kMarkupStep);
    if (markup != nullptr) {
      const std::vector<MarkupLine> lines = ScanMarkup(markup, kMaxTextLines - textLineCount_);
      for (const MarkupLine& line : lines) {
        CStaticText* shown = AddNewText(line.moveDown, line.text.c_str(), line.font, line.style);
        if (shown == nullptr) break;
        shown->setTextColor(CColor{line.red, line.green, line.blue, 0});
      }
    }
    if (textLineCount_ == 0) textCursor_ = NextTextLine(textCursor_, kMarkupStep);
  });
}

void FlipEditor::OpenWebSite() { platform::CurrentSystem().OpenWebAddress(kWebAddress); }

void FlipEditor::valueChanged(CPaintContext* context, CControl* control) {
  if (control == nullptr) return;
  if (control == flipAreaA_ || control == flipAreaB_) {
    const bool isA = control == flipAreaA_;
    // The prompt waits for its answer: if the editor was closed and opened
    // again on the front, the logo fetches and the corner declines.
    if (backMode_ == kBackNewsPrompt) {
      AddBackViews(isA ? kBackNews : kBackThanks);
    } else if (isA) {
      FlipViews();
    } else {
      OpenWebSite();
    }
    return;
  }
  if (control == linkArea_) {
    OpenWebSite();
    return;
  }
  // Only parameter indices reach the effect: tag 1000 marks controls that
  // never do, and an editor-internal button that falls through here must not
  // turn into host automation of a parameter that does not exist.
  const std::int32_t tag = control->getTag();
  if (editorHost_ == nullptr || tag < 0 || tag >= kNumParams) return;
  editorHost_->ChangeParameter(tag, control->getValue());
  control->update(context);
}

}  // namespace panoravell
