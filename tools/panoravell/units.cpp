#include "units.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace panoravell::tool {
namespace {

enum class Unit { kPlain, kPercent, kSamples, kMilliseconds, kStages, kSwitch };

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

/// What the tool knows about one of the effect's parameters.
struct Known {
  const char* name;
  /// The unit --set accepts besides plain 0..1, and what 1 is in it.
  Unit unit;
  double full_scale;
  /// Shift also takes milliseconds.
  bool milliseconds;
};

constexpr Known kKnown[] = {
    {"Width", Unit::kPercent, 100.0, false},
    {"Resolution", Unit::kStages, kMaxStages, false},
    {"LinearWidth", Unit::kPercent, 200.0, false},
    {"Invert", Unit::kSwitch, 1.0, false},
    {"Shift", Unit::kSamples, kMaxShiftSamples, true},
    {"Dynamics", Unit::kPercent, 100.0, false},
};

const Known* Find(std::string_view name) {
  for (const Known& known : kKnown) {
    if (EqualNoCase(known.name, name)) return &known;
  }
  return nullptr;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

/// "50" of "50%", or the error for a value that does not start with a number.
double LeadingNumber(std::string_view value, std::string_view& rest, const ParameterSetting& s) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  double number = 0.0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, number);
  if (value.empty() || ec != std::errc() || std::isnan(number)) {
    throw UsageError("value for " + s.name + " is not a number: '" + s.text + "'");
  }
  rest = std::string_view(ptr, static_cast<std::size_t>(end - ptr));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return number;
}

Unit UnitNamed(std::string_view word) {
  if (word.empty()) return Unit::kPlain;
  if (word == "%") return Unit::kPercent;
  for (const char* name : {"smp", "sample", "samples"}) {
    if (EqualNoCase(word, name)) return Unit::kSamples;
  }
  if (EqualNoCase(word, "ms")) return Unit::kMilliseconds;
  for (const char* name : {"stage", "stages"}) {
    if (EqualNoCase(word, name)) return Unit::kStages;
  }
  throw UsageError("unknown unit '" + std::string(word) + "'");
}

const char* UnitWord(Unit unit) {
  switch (unit) {
    case Unit::kPercent: return "%";
    case Unit::kSamples: return "smp or ms";
    case Unit::kStages: return "stages";
    case Unit::kSwitch: return "on/off";
    case Unit::kPlain:
    case Unit::kMilliseconds: break;
  }
  return "";
}

void OutOfRange(const ParameterSetting& s, const std::string& range) {
  throw UsageError("value for " + s.name + " must be within " + range + ", not " + s.text);
}

}  // namespace

void ReadSettingValue(ParameterSetting& setting) {
  const std::string& text = setting.text;
  const Known* known = Find(setting.name);
  for (const auto& [word, on] : {std::pair{"on", true}, {"off", false}}) {
    if (!EqualNoCase(text, word)) continue;
    if (known == nullptr || known->unit != Unit::kSwitch) {
      throw UsageError(setting.name + " is not a switch; give a number, not '" + text + "'");
    }
    setting.value = on ? 1.0f : 0.0f;
    return;
  }

  std::string_view rest;
  const double number = LeadingNumber(text, rest, setting);
  Unit unit = Unit::kPlain;
  try {
    unit = UnitNamed(rest);
  } catch (const UsageError&) {
    throw UsageError("value for " + setting.name + " is not a number: '" + text + "'");
  }
  if (std::isinf(number)) OutOfRange(setting, "0..1");
  if (unit == Unit::kPlain) {
    if (!(number >= 0.0 && number <= 1.0)) OutOfRange(setting, "0..1");
    setting.value = static_cast<float>(number);
    return;
  }

  const bool takes = known != nullptr &&
                     (unit == known->unit || (unit == Unit::kMilliseconds && known->milliseconds));
  if (!takes) {
    const std::string own = known != nullptr && known->unit != Unit::kSwitch
                                ? std::string(" (its unit: ") + UnitWord(known->unit) + ")"
                                : std::string();
    throw UsageError(setting.name + " takes no value in " + std::string(rest) + own);
  }
  switch (unit) {
    case Unit::kPercent:
      if (!(number >= 0.0 && number <= known->full_scale)) {
        OutOfRange(setting, "0.." + Format("%g", known->full_scale) + " %");
      }
      setting.value = static_cast<float>(number / known->full_scale);
      return;
    case Unit::kSamples:
      if (!(number >= 0.0 && number <= kMaxShiftSamples) || number != std::floor(number)) {
        OutOfRange(setting, "0.." + std::to_string(kMaxShiftSamples) + " whole samples");
      }
      // A power of two apart, so the effect's own rounding gets the same count back.
      setting.value = static_cast<float>(number / kMaxShiftSamples);
      return;
    case Unit::kMilliseconds:
      if (!(number >= 0.0)) OutOfRange(setting, "0 ms and up");
      setting.milliseconds = number;
      return;
    case Unit::kStages:
      if (!(number >= 1.0 && number <= kMaxStages) || number != std::floor(number)) {
        OutOfRange(setting, "1.." + std::to_string(kMaxStages) + " stages");
      }
      // The middle of the stage's stretch of values, clear of rounding at its edges.
      setting.value = std::min(1.0f, static_cast<float>((number - 0.5) / (kMaxStages - 1)));
      return;
    case Unit::kPlain:
    case Unit::kSwitch: break;
  }
}

float ShiftValueForMilliseconds(double milliseconds, double sample_rate) {
  const double samples = std::round(milliseconds * sample_rate / 1000.0);
  if (samples > kMaxShiftSamples) {
    throw std::runtime_error(Format("a Shift of %g ms", milliseconds) + " is " +
                             Format("%.0f", samples) + " samples at " + Format("%g", sample_rate) +
                             " Hz; the effect delays at most " + std::to_string(kMaxShiftSamples) +
                             " (" + Format("%.2f ms)", kMaxShiftSamples * 1000.0 / sample_rate));
  }
  return static_cast<float>(samples / kMaxShiftSamples);
}

int ShiftSamples(float value) {
  const float x = value * static_cast<float>(kMaxShiftSamples);
  if (!(x >= 0.0f)) return 0;
  if (x >= static_cast<float>(kMaxShiftSamples)) return kMaxShiftSamples;
  return static_cast<int>(x);
}

int StageCount(float value) {
  const float x = value * static_cast<float>(kMaxStages - 1) + 1.0f;
  if (!(x >= 1.0f)) return 1;
  if (x >= static_cast<float>(kMaxStages)) return kMaxStages;
  return static_cast<int>(x);
}

std::string UserUnits(std::string_view name, float value, double sample_rate) {
  const Known* known = Find(name);
  if (known == nullptr) return {};
  switch (known->unit) {
    case Unit::kPercent: return Format("%.0f %%", value * known->full_scale);
    case Unit::kStages: {
      const int stages = StageCount(value);
      return std::to_string(stages) + (stages == 1 ? " stage" : " stages");
    }
    case Unit::kSwitch: return value > 0.5f ? "on" : "off";
    case Unit::kSamples: {
      const int samples = ShiftSamples(value);
      return std::to_string(samples) +
             " smp = " + Format("%.2f ms", samples * 1000.0 / sample_rate);
    }
    case Unit::kPlain:
    case Unit::kMilliseconds: break;
  }
  return {};
}

}  // namespace panoravell::tool
