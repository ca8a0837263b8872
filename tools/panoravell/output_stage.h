// What happens to the effect's output on its way into the file: the gain
// (--gain or --normalize), the measurement of what the file gets, and TPDF
// dither where the file keeps 16 bits or fewer. Also the float spool that
// holds a whole render while --normalize waits for its peak, and the source
// wrapper that measures the input as it is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis.h"
#include "render_loop.h"

namespace panoravell::tool {

/// Triangular dither of one step of a word of bits: two uniform draws of
/// half a step each. The same sequence on every run, so that a file renders
/// to the same bytes every time.
class TpdfDither {
 public:
  explicit TpdfDither(int bits);
  float Next();

 private:
  std::uint32_t state_ = 0x9E3779B9u;
  float step_ = 0.0f;
};

class OutputStage final : public FrameSink {
 public:
  /// next and analyzer must outlive the stage; dither_bits 0: none.
  OutputStage(FrameSink& next, double gain_db, int dither_bits, Analyzer& analyzer);
  void Write(const float* interleaved_stereo, std::int64_t frames) override;

 private:
  FrameSink& next_;
  float gain_;
  bool dither_;
  TpdfDither noise_;
  Analyzer& analyzer_;
  std::vector<float> buffer_;
};

/// Stereo float frames in an anonymous temporary file: written once, then
/// read back from the start.
class FloatSpool final : public FrameSink, public FrameSource {
 public:
  /// The file is made in directory; throws std::runtime_error when it cannot be.
  explicit FloatSpool(const std::string& directory);
  ~FloatSpool() override;
  FloatSpool(const FloatSpool&) = delete;
  FloatSpool& operator=(const FloatSpool&) = delete;

  void Write(const float* interleaved_stereo, std::int64_t frames) override;
  /// Rewinds for reading.
  void Rewind();
  int Channels() const override { return 2; }
  std::int64_t Read(float* interleaved, std::int64_t frames) override;
  /// The largest sample magnitude written.
  float Peak() const { return peak_; }

 private:
  std::FILE* file_ = nullptr;
  float peak_ = 0.0f;
};

/// Passes a source through, measuring what it hands out.
class MeasuredSource final : public FrameSource {
 public:
  MeasuredSource(FrameSource& source, Analyzer& analyzer) : source_(source), analyzer_(analyzer) {}
  int Channels() const override { return source_.Channels(); }
  std::int64_t Read(float* interleaved, std::int64_t frames) override;
  std::int64_t FramesRead() const { return frames_read_; }

 private:
  FrameSource& source_;
  Analyzer& analyzer_;
  std::int64_t frames_read_ = 0;
};

}  // namespace panoravell::tool
