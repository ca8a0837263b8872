#include "formats/clap/ClapParameters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "dsp/StereoParameters.h"

namespace panoravell::clap {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool OneOf(std::string_view word, std::initializer_list<std::string_view> choices) {
  return std::any_of(choices.begin(), choices.end(),
                     [word](std::string_view choice) { return EqualNoCase(word, choice); });
}

/// A finite number (with a '.' whatever the host's locale) and the unit
/// after it, blanks around either left out.
bool SplitNumber(std::string_view text, double& number, std::string_view& unit) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || !std::isfinite(number)) return false;
  unit = Trimmed(text.substr(static_cast<std::size_t>(end - text.data())));
  return true;
}

bool Whole(double v) { return std::floor(v) == v; }

}  // namespace

bool DescribeParam(std::uint32_t index, clap_param_info_t& info) {
  if (index >= kParamCount) return false;
  info = clap_param_info_t{};
  info.id = index;
  info.cookie = nullptr;
  if (index == kProgramParamId) {
    // A choice of preset rather than a setting of the sound: hosts do not
    // record it as automation.
    info.flags = CLAP_PARAM_IS_STEPPED;
    std::snprintf(info.name, sizeof info.name, "%s", "Program");
    info.min_value = 0.0;
    info.max_value = kChoosablePrograms - 1;
    info.default_value = 0.0;
    return true;
  }
  const auto i = static_cast<int>(index);
  const ParameterInfo& p = Parameter(i);
  info.flags = CLAP_PARAM_IS_AUTOMATABLE;
  if (p.integer) info.flags |= CLAP_PARAM_IS_STEPPED;
  std::snprintf(info.name, sizeof info.name, "%s", p.name);
  info.min_value = p.minimum;
  info.max_value = p.maximum;
  info.default_value = PlainFromNormalised(i, FactoryProgram(0).values[i]);
  return true;
}

float NormalisedFromPlain(int index, double plain) {
  const ParameterInfo& p = Parameter(index);
  double v = plain;
  if (!(v >= p.minimum)) v = p.minimum;
  if (v > p.maximum) v = p.maximum;
  if (p.integer) return NormalisedFromUser(index, static_cast<float>(std::trunc(v)));
  // In double the product with the range's width, and this quotient, are
  // exact for every float: the normalised value comes back bit for bit.
  return static_cast<float>((v - p.minimum) / (p.maximum - p.minimum));
}

double PlainFromNormalised(int index, float normalised) {
  const ParameterInfo& p = Parameter(index);
  if (p.integer) return UserFromNormalised(index, normalised);
  const double v = static_cast<double>(normalised) * (p.maximum - p.minimum) + p.minimum;
  if (!(v >= p.minimum)) return p.minimum;
  return std::min<double>(v, p.maximum);
}

int ProgramFromPlain(double plain) {
  if (!(plain >= 0.0)) return 0;
  if (plain >= kChoosablePrograms - 1) return kChoosablePrograms - 1;
  return static_cast<int>(plain);
}

void PlainText(int index, double plain, char* text, std::size_t capacity) {
  const float normalised = NormalisedFromPlain(index, plain);
  ParameterDisplay(index, normalised, StageCountFor(normalised), normalised > 0.5f, text, capacity);
}

bool PlainFromText(int index, const char* text, double& plain) {
  if (text == nullptr || index < 0 || index >= kNumParams) return false;
  const ParameterInfo& p = Parameter(index);
  double number = 0.0;
  std::string_view unit;
  double value = 0.0;
  if (index == kParamInvert && OneOf(Trimmed(text), {"on", "off"})) {
    value = EqualNoCase(Trimmed(text), "on") ? 1.0 : 0.0;
  } else if (!SplitNumber(text, number, unit)) {
    return false;
  } else {
    switch (p.unit) {
      case ParameterUnit::kPercent:
        if (unit == "%") {
          value = number;
        } else if (!unit.empty()) {
          return false;
        } else if (index == kParamLinearWidth) {
          // Shown as per cent already ("150%").
          value = number;
        } else {
          // Shown as the normalised value, cut to six decimals ("0.615499"):
          // the smallest float not below the text is shown as the text again.
          float normalised = static_cast<float>(number);
          if (static_cast<double>(normalised) < number) {
            normalised = std::nextafter(normalised, std::numeric_limits<float>::infinity());
          }
          value = static_cast<double>(normalised) * (p.maximum - p.minimum) + p.minimum;
        }
        break;
      case ParameterUnit::kStages:
        if (!(unit.empty() || OneOf(unit, {"stage", "stages"})) || !Whole(number)) return false;
        value = number;
        break;
      case ParameterUnit::kSwitch:
        if (!unit.empty() || !Whole(number)) return false;
        value = number;
        break;
      case ParameterUnit::kSamples:
        if (OneOf(unit, {"smp", "sample", "samples"})) {
          if (!Whole(number)) return false;
          value = number;
        } else if (unit.empty()) {
          // Shown as the normalised value, cut to six decimals: the nearest
          // whole sample is the one it was made from.
          value = std::round(number * p.maximum);
        } else {
          return false;
        }
        break;
    }
  }
  if (!(value >= p.minimum && value <= p.maximum)) return false;
  plain = value;
  return true;
}

bool ProgramFromText(const StereoProcessor& processor, const char* text, double& plain) {
  if (text == nullptr) return false;
  const std::string_view wanted = Trimmed(text);
  double number = 0.0;
  std::string_view unit;
  if (SplitNumber(wanted, number, unit) && unit.empty()) {
    if (!Whole(number) || number < 0.0 || number > kChoosablePrograms - 1) return false;
    plain = number;
    return true;
  }
  for (int i = 0; i < kChoosablePrograms; ++i) {
    const StereoProgram program = processor.ReadProgram(i);
    if (EqualNoCase(Trimmed(program.name), wanted)) {
      plain = i;
      return true;
    }
  }
  return false;
}

}  // namespace panoravell::clap
