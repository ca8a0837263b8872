// Which file the render writes: the container from the output's name (or
// --format), the sample format from the input where the container holds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli_args.h"

namespace panoravell::tool {

/// A container as libsndfile names it, and for names that mean one codec
/// (".opus", ".mp3") that codec.
struct Container {
  int major = 0;
  /// 0: any sample format the container holds.
  int codec = 0;
};

/// A container by name or extension, case-insensitive, with or without the
/// dot: "wav", ".FLAC", "aif", "mp3"...
std::optional<Container> ContainerNamed(std::string_view name);

/// The container a file name's extension names, if any.
std::optional<Container> ContainerOfPath(const std::string& path);

struct OutputFormat {
  /// libsndfile's format word: major type and sample encoding.
  int sf_format = 0;
  /// "WAV 24-bit", "FLAC 16-bit", "OGG Vorbis", "MP3".
  std::string description;
  /// Integer samples: what lies beyond full scale is clipped.
  bool integer = false;
  /// Above 0: TPDF dither to this many bits before the file's rounding.
  int dither_bits = 0;
};

/// Without bits: the input's sample format where the container holds it,
/// else 32-bit float, else 24 or 16 bits, else the container's codec. With
/// bits, that or a std::runtime_error. Also throws when the container cannot
/// be written at this rate at all.
OutputFormat ChooseOutputFormat(const Container& container, int input_sf_format,
                                std::optional<SampleBits> bits, int sample_rate);

/// The output format's words for a libsndfile format word.
OutputFormat DescribeFormat(int sf_format);

/// "WAV", "FLAC", "AIFF"... for a major type.
std::string MajorName(int major);

}  // namespace panoravell::tool
