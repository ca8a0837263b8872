// Writes the LV2 bundle's description: manifest.ttl, panoravell.ttl (the
// plug-in, its ports and its editor) and presets.ttl (the factory programs),
// from the same tables the code runs on. Run by the build:
//
//   panoravell_lv2_turtle BUNDLE_DIRECTORY VERSION
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Product.h"
#include "dsp/StereoParameters.h"
#include "dsp/StereoProcessor.h"
#include "formats/lv2/Lv2Identity.h"

namespace panoravell::lv2 {
namespace {

constexpr char kPrefixes[] =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

/// A number Turtle reads back as the same float.
std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

/// "Wide & Compatible" becomes "wide-compatible".
std::string Slug(const std::string& name) {
  std::string slug;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

std::string PresetUri(int program) {
  return std::string(kPluginUri) + "#preset-" + Slug(FactoryProgram(program).name);
}

std::string Unit(const ParameterInfo& p) {
  switch (p.unit) {
    case ParameterUnit::kPercent: return "units:unit units:pc";
    case ParameterUnit::kSamples: return "units:unit units:frame";
    case ParameterUnit::kStages:
      return "units:unit [\n            a units:Unit ;\n            rdfs:label \"stages\" ;\n"
             "            units:symbol \"stages\" ;\n            units:render \"%d stages\"\n"
             "        ]";
    case ParameterUnit::kSwitch: break;
  }
  return "";
}

std::string Manifest() {
  std::ostringstream out;
  out << kPrefixes;
  out << "<" << kPluginUri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << kDspBinary
      << "> ;\n    rdfs:seeAlso <panoravell.ttl> .\n\n";
  out << "<" << kUiUri << ">\n    a ui:X11UI ;\n    ui:binary <" << kUiBinary
      << "> ;\n    rdfs:seeAlso <panoravell.ttl> .\n";
  for (int program = 0; program < kFactoryProgramCount; ++program) {
    out << "\n<" << PresetUri(program) << ">\n    a pset:Preset ;\n    lv2:appliesTo <"
        << kPluginUri << "> ;\n    rdfs:seeAlso <presets.ttl> .\n";
  }
  return out.str();
}

void AudioPort(std::ostringstream& out, int index, const char* direction, const char* symbol,
               const char* name) {
  out << "    [\n        a lv2:AudioPort, lv2:" << direction << " ;\n        lv2:index " << index
      << " ;\n        lv2:symbol \"" << symbol << "\" ;\n        lv2:name \"" << name
      << "\"\n    ]";
}

std::string Plugin() {
  const std::string version = ProductVersion();
  const std::size_t dot = version.find('.');
  const int major = std::atoi(version.c_str());
  const int minor = dot == std::string::npos ? 0 : std::atoi(version.c_str() + dot + 1);
  const StereoProgram& initial = FactoryProgram(0);
  std::ostringstream out;
  out << kPrefixes;
  out << "<" << kPluginUri
      << ">\n    a lv2:Plugin, lv2:SpatialPlugin, doap:Project ;\n    doap:name "
      << Quoted(ProductName()) << " ;\n    doap:maintainer [\n        foaf:name "
      << Quoted(VendorName()) << " ;\n        foaf:homepage <http://www.vorelaudio.com/>\n"
      << "    ] ;\n    rdfs:comment \"Widens, narrows, phase-inverts or shifts the stereo image "
         "with complementary spectral combs, a mid/side stage and a delay.\" ;\n"
      // LV2 numbers its releases by even minor and micro versions.
      << "    lv2:minorVersion " << 2 * major << " ;\n    lv2:microVersion " << 2 * minor
      << " ;\n    lv2:optionalFeature lv2:hardRTCapable ;\n    ui:ui <" << kUiUri
      << "> ;\n    lv2:port\n";
  AudioPort(out, kInputLeft, "InputPort", "in_left", "In Left");
  out << " ,\n";
  AudioPort(out, kInputRight, "InputPort", "in_right", "In Right");
  out << " ,\n";
  AudioPort(out, kOutputLeft, "OutputPort", "out_left", "Out Left");
  out << " ,\n";
  AudioPort(out, kOutputRight, "OutputPort", "out_right", "Out Right");
  for (int i = 0; i < kNumParams; ++i) {
    const ParameterInfo& p = Parameter(i);
    out << " ,\n    [\n        a lv2:InputPort, lv2:ControlPort ;\n        lv2:index "
        << kFirstParameter + i << " ;\n        lv2:symbol \"" << p.symbol
        << "\" ;\n        lv2:name \"" << p.name << "\" ;\n        lv2:default "
        << Number(UserFromNormalised(i, initial.values[i])) << " ;\n        lv2:minimum "
        << Number(p.minimum) << " ;\n        lv2:maximum " << Number(p.maximum);
    if (p.unit == ParameterUnit::kSwitch) {
      out << " ;\n        lv2:portProperty lv2:toggled";
    } else if (p.integer) {
      out << " ;\n        lv2:portProperty lv2:integer";
    }
    const std::string unit = Unit(p);
    if (!unit.empty()) out << " ;\n        " << unit;
    out << "\n    ]";
  }
  const char* peaks[2][2] = {{"peak_left", "Peak Left"}, {"peak_right", "Peak Right"}};
  for (int ch = 0; ch < 2; ++ch) {
    out << " ,\n    [\n        a lv2:OutputPort, lv2:ControlPort ;\n        lv2:index "
        << kPeakLeft + ch << " ;\n        lv2:symbol \"" << peaks[ch][0]
        << "\" ;\n        lv2:name \"" << peaks[ch][1]
        << "\" ;\n        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0"
        << "\n    ]";
  }
  out << " .\n\n<" << kUiUri << ">\n    a ui:X11UI ;\n    lv2:requiredFeature ui:idleInterface ;\n"
      << "    lv2:optionalFeature ui:parent, ui:resize, ui:touch ;\n"
      << "    lv2:extensionData ui:idleInterface ;\n    ui:portNotification [\n"
      << "        ui:plugin <" << kPluginUri << "> ;\n        lv2:symbol \"peak_left\" ;\n"
      << "        ui:notifyType ui:floatProtocol\n    ] , [\n        ui:plugin <" << kPluginUri
      << "> ;\n        lv2:symbol \"peak_right\" ;\n        ui:notifyType ui:floatProtocol\n"
      << "    ] .\n";
  return out.str();
}

std::string Presets() {
  std::ostringstream out;
  out << kPrefixes;
  for (int program = 0; program < kFactoryProgramCount; ++program) {
    const StereoProgram& p = FactoryProgram(program);
    out << "<" << PresetUri(program) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << kPluginUri
        << "> ;\n    rdfs:label " << Quoted(p.name) << " ;\n    lv2:port";
    for (int i = 0; i < kNumParams; ++i) {
      out << (i == 0 ? "" : " ,") << "\n        [\n            lv2:symbol \"" << Parameter(i).symbol
          << "\" ;\n            pset:value " << Number(UserFromNormalised(i, p.values[i]))
          << "\n        ]";
    }
    out << " .\n\n";
  }
  return out.str();
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file);
}

}  // namespace
}  // namespace panoravell::lv2

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BUNDLE_DIRECTORY\n", argv[0]);
    return 2;
  }
  using namespace panoravell::lv2;
  const std::string dir = argv[1];
  if (!Write(dir + "/manifest.ttl", Manifest()) ||
      !Write(dir + "/panoravell.ttl", Plugin()) || !Write(dir + "/presets.ttl", Presets())) {
    std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], dir.c_str());
    return 1;
  }
  return 0;
}
