#include "audio_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace panoravell::tool {
namespace {

struct Named {
  const char* name;
  Container container;
};

/// Every container libsndfile writes, under the names and extensions people
/// give them.
const Named kContainers[] = {
    {"wav", {SF_FORMAT_WAV, 0}},
    {"wave", {SF_FORMAT_WAV, 0}},
    {"bwf", {SF_FORMAT_WAV, 0}},
    {"rf64", {SF_FORMAT_RF64, 0}},
    {"w64", {SF_FORMAT_W64, 0}},
    {"aiff", {SF_FORMAT_AIFF, 0}},
    {"aif", {SF_FORMAT_AIFF, 0}},
    {"aifc", {SF_FORMAT_AIFF, 0}},
    {"caf", {SF_FORMAT_CAF, 0}},
    {"flac", {SF_FORMAT_FLAC, 0}},
    {"ogg", {SF_FORMAT_OGG, 0}},
    {"oga", {SF_FORMAT_OGG, 0}},
    {"opus", {SF_FORMAT_OGG, SF_FORMAT_OPUS}},
    {"mp3", {SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III}},
    {"au", {SF_FORMAT_AU, 0}},
    {"snd", {SF_FORMAT_AU, 0}},
    {"avr", {SF_FORMAT_AVR, 0}},
    {"htk", {SF_FORMAT_HTK, 0}},
    {"iff", {SF_FORMAT_SVX, 0}},
    {"svx", {SF_FORMAT_SVX, 0}},
    {"mat", {SF_FORMAT_MAT5, 0}},
    {"mpc", {SF_FORMAT_MPC2K, 0}},
    {"nist", {SF_FORMAT_NIST, 0}},
    {"sph", {SF_FORMAT_NIST, 0}},
    {"paf", {SF_FORMAT_PAF, 0}},
    {"pvf", {SF_FORMAT_PVF, 0}},
    {"sd2", {SF_FORMAT_SD2, 0}},
    {"sds", {SF_FORMAT_SDS, 0}},
    {"sf", {SF_FORMAT_IRCAM, 0}},
    {"ircam", {SF_FORMAT_IRCAM, 0}},
    {"voc", {SF_FORMAT_VOC, 0}},
    {"wve", {SF_FORMAT_WVE, 0}},
    {"xi", {SF_FORMAT_XI, 0}},
    {"raw", {SF_FORMAT_RAW, 0}},
};

/// Tried in this order after the input's own sample format.
constexpr int kFallbacks[] = {SF_FORMAT_FLOAT,  SF_FORMAT_PCM_24, SF_FORMAT_PCM_16,
                              SF_FORMAT_VORBIS, SF_FORMAT_OPUS,   SF_FORMAT_MPEG_LAYER_III};

int SubtypeForBits(SampleBits bits) {
  switch (bits) {
    case SampleBits::k16: return SF_FORMAT_PCM_16;
    case SampleBits::k24: return SF_FORMAT_PCM_24;
    case SampleBits::k32: return SF_FORMAT_PCM_32;
    case SampleBits::kFloat: return SF_FORMAT_FLOAT;
  }
  return SF_FORMAT_FLOAT;
}

bool Writable(int sf_format, int sample_rate) {
  SF_INFO probe{};
  probe.format = sf_format;
  probe.channels = 2;
  probe.samplerate = sample_rate;
  return sf_format_check(&probe) != 0;
}

bool IsLossy(int subtype) {
  return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS ||
         subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II ||
         subtype == SF_FORMAT_MPEG_LAYER_III;
}

std::string SubtypeName(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit";
    case SF_FORMAT_PCM_16: return "16-bit";
    case SF_FORMAT_PCM_24: return "24-bit";
    case SF_FORMAT_PCM_32: return "32-bit";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    case SF_FORMAT_VORBIS: return "Vorbis";
    case SF_FORMAT_OPUS: return "Opus";
    default: break;
  }
  SF_FORMAT_INFO info{};
  info.format = subtype;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr) {
    return info.name;
  }
  return "encoding " + std::to_string(subtype);
}

std::string Bits(std::optional<SampleBits> bits) {
  switch (bits.value_or(SampleBits::kFloat)) {
    case SampleBits::k16: return "16-bit";
    case SampleBits::k24: return "24-bit";
    case SampleBits::k32: return "32-bit";
    case SampleBits::kFloat: break;
  }
  return "float";
}

}  // namespace

std::string MajorName(int major) {
  if (major == SF_FORMAT_MPEG) return "MPEG";
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
        info.format == major && info.name != nullptr) {
      const std::string name = info.name;
      return name.substr(0, name.find(' '));
    }
  }
  return "this type of";
}

std::optional<Container> ContainerNamed(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const Named& named : kContainers) {
    if (lower == named.name) return named.container;
  }
  return std::nullopt;
}

std::optional<Container> ContainerOfPath(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext.size() < 2) return std::nullopt;
  return ContainerNamed(ext);
}

OutputFormat DescribeFormat(int sf_format) {
  const int major = sf_format & SF_FORMAT_TYPEMASK;
  const int subtype = sf_format & SF_FORMAT_SUBMASK;
  OutputFormat format;
  format.sf_format = sf_format;
  format.description = subtype == SF_FORMAT_MPEG_LAYER_III
                           ? std::string("MP3")
                           : MajorName(major) + " " + SubtypeName(subtype);
  format.integer = !IsLossy(subtype) && subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE;
  if (subtype == SF_FORMAT_PCM_16) format.dither_bits = 16;
  if (subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8) format.dither_bits = 8;
  return format;
}

OutputFormat ChooseOutputFormat(const Container& container, int input_sf_format,
                                std::optional<SampleBits> bits, int sample_rate) {
  const int major = container.major;
  if (bits) {
    const int wanted = major | SubtypeForBits(*bits);
    if (container.codec != 0 || !Writable(wanted, sample_rate)) {
      throw std::runtime_error(MajorName(major) + (container.codec != 0 ? " (lossy)" : "") +
                               " files cannot hold " + Bits(bits) + " samples");
    }
    return DescribeFormat(wanted);
  }
  std::vector<int> candidates;
  if (container.codec != 0) {
    candidates.push_back(container.codec);
  } else {
    // A lossy codec is kept only within its own container (Opus in OGG);
    // anywhere else it would mean encoding the render a second time.
    const int input_subtype = input_sf_format & SF_FORMAT_SUBMASK;
    if (!IsLossy(input_subtype) || (input_sf_format & SF_FORMAT_TYPEMASK) == major) {
      candidates.push_back(input_subtype);
    }
    candidates.insert(candidates.end(), std::begin(kFallbacks), std::end(kFallbacks));
  }
  for (const int subtype : candidates) {
    if (subtype != 0 && Writable(major | subtype, sample_rate)) {
      return DescribeFormat(major | subtype);
    }
  }
  throw std::runtime_error("cannot write " +
                           (container.codec != 0 ? SubtypeName(container.codec) + " in " : "") +
                           MajorName(major) + " files at " + std::to_string(sample_rate) + " Hz");
}

}  // namespace panoravell::tool
