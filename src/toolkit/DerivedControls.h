// The plug-in's own views on top of the standard controls: a fixed line of
// text, a fixed picture, an invisible click area and a peak-holding level
// meter with a logarithmic scale. User-interface thread only.
#pragma once

#include <cstdint>

#include "toolkit/Controls.h"

namespace panoravell {

class CStaticText : public CValueDisplay {
 public:
  static constexpr int kMaxChars = 259;

  /// A null text gives an empty one; longer texts are cut to 259 characters.
  CStaticText(const CRect& size, const char* text, std::int32_t fontIndex, std::int32_t fontStyle);
  void draw(CPaintContext* context) override;
  const char* getText() const { return text_; }

 protected:
  ~CStaticText() override;

 private:
  char text_[kMaxChars + 1] = {};
};

class CStaticBitmap : public CControl {
 public:
  CStaticBitmap(const CRect& size, CBitmap* bitmap);
  void draw(CPaintContext* context) override;

 protected:
  ~CStaticBitmap() override;
};

/// Draws nothing; a left click reports to the listener, and the pointer may
/// show the pointing hand over it.
class CHotSpot : public CControl {
 public:
  CHotSpot(const CRect& size, CValueListener* listener, bool showHand);
  void draw(CPaintContext* context) override;
  void onMouseDown(CPaintContext* context, CPoint where) override;
  void onMouseMove(CPaintContext* context, CPoint where) override;

 protected:
  ~CHotSpot() override;

 private:
  bool showHand_;
};

/// A bar meter fed linear amplitudes: holds each peak for a while and shows
/// it on a decibel scale whose first lamp lights at the floor.
class CLevelMeter : public CBarMeter {
 public:
  CLevelMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, std::int32_t steps,
              std::int32_t style = kVertical);
  /// The current level and the seconds since the previous call.
  void setLevel(float level, float elapsed);

 protected:
  ~CLevelMeter() override;

 private:
  /// About -30 dB: quieter levels light nothing.
  float floor_ = 0.03f;
  float holdTime_ = 0.1f;
  float peak_ = 0.0f;
  float holdCounter_ = 0.0f;
  float scale_;
  float offset_;
};

}  // namespace panoravell
