#include "output_stage.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace panoravell::tool {

TpdfDither::TpdfDither(int bits) : step_(bits > 0 ? std::ldexp(1.0f, 1 - bits) : 0.0f) {}

float TpdfDither::Next() {
  // xorshift32: plenty for noise a step wide, and cheap.
  auto uniform = [this] {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
  };
  const float a = uniform();
  const float b = uniform();
  return (a - b) * step_;
}

OutputStage::OutputStage(FrameSink& next, double gain_db, int dither_bits, Analyzer& analyzer)
    : next_(next),
      gain_(static_cast<float>(std::pow(10.0, gain_db / 20.0))),
      dither_(dither_bits > 0),
      noise_(dither_bits),
      analyzer_(analyzer) {}

void OutputStage::Write(const float* interleaved, std::int64_t frames) {
  const auto samples = static_cast<std::size_t>(2 * frames);
  buffer_.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) buffer_[i] = interleaved[i] * gain_;
  // What the file is meant to hold: the dither is the file's rounding.
  analyzer_.Add(buffer_.data(), static_cast<std::size_t>(frames));
  if (dither_) {
    for (float& x : buffer_) x += noise_.Next();
  }
  next_.Write(buffer_.data(), frames);
}

FloatSpool::FloatSpool(const std::string& directory) {
  // Nameless from the start where the file system allows it, so that nothing
  // is left behind however the process ends; else named for a moment.
  int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string pattern = (std::filesystem::path(directory) / ".panoravell-XXXXXX").string();
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
  }
  if (fd >= 0) file_ = fdopen(fd, "w+b");
  if (file_ == nullptr) {
    const std::string reason = std::strerror(errno);
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot make a temporary file in " + directory + ": " + reason);
  }
}

FloatSpool::~FloatSpool() {
  if (file_ != nullptr) std::fclose(file_);
}

void FloatSpool::Write(const float* interleaved, std::int64_t frames) {
  const auto samples = static_cast<std::size_t>(2 * frames);
  for (std::size_t i = 0; i < samples; ++i) peak_ = std::max(peak_, std::fabs(interleaved[i]));
  if (std::fwrite(interleaved, sizeof(float), samples, file_) != samples) {
    throw std::runtime_error(std::string("cannot write a temporary file: ") + std::strerror(errno));
  }
}

void FloatSpool::Rewind() {
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    throw std::runtime_error(std::string("cannot read back a temporary file: ") +
                             std::strerror(errno));
  }
}

std::int64_t FloatSpool::Read(float* interleaved, std::int64_t frames) {
  const std::size_t samples =
      std::fread(interleaved, sizeof(float) * 2, static_cast<std::size_t>(frames), file_);
  if (samples == 0 && std::ferror(file_)) {
    throw std::runtime_error(std::string("cannot read back a temporary file: ") +
                             std::strerror(errno));
  }
  return static_cast<std::int64_t>(samples);
}

std::int64_t MeasuredSource::Read(float* interleaved, std::int64_t frames) {
  const std::int64_t n = source_.Read(interleaved, frames);
  analyzer_.Add(interleaved, static_cast<std::size_t>(n));
  frames_read_ += n;
  return n;
}

}  // namespace panoravell::tool
