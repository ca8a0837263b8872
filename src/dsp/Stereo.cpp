#include "dsp/Stereo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Assert.h"

PANORAVELL_BUILD_RECORD(Stereo);

namespace panoravell {
namespace {

/// Host display texts are conventionally limited to eight characters.
constexpr std::size_t kDisplayChars = 8;

constexpr const char* kParameterNames[kNumParams] = {"Width",  "Resolution", "LinearWidth",
                                                     "Invert", "Shift",      "Dynamics"};
constexpr const char* kParameterLabels[kNumParams] = {
    " Width", " Resolution", " Linear Width", " Phase Invert", " Phase Shift", " Dynamics"};

void CopyText(char* destination, const char* text) {
  if (destination != nullptr) std::strcpy(destination, text);
}

}  // namespace

AStereo::AStereo(audioMasterCallback audioMaster, EditorFactory editorFactory)
    : EffectExtended(audioMaster, kNumPrograms, kNumParams) {
  setNumInputs(2);
  setNumOutputs(2);
  canProcessReplacing(true);
  curProgram = 0;
  setUniqueID(FourCharCode('V', 'R', 'P', 'L'));
  Init(editorFactory);
  // The processor holds the factory programs; program 0 is current.
  for (int i = 0; i < kNumParams; ++i) setParameter(i, processor_.Program(0).values[i]);
}

AStereo::~AStereo() { Cleanup(); }

void AStereo::AttachEditor(EffectEditor* editor, StereoEditorPort* port) {
  setEditor(editor);
  stereoEditor_ = port;
}

void AStereo::Init(EditorFactory editorFactory) {
  Guarded("AStereo::Init", [&] {
    RemoveDumpFile();
    if (editorFactory != nullptr) {
      stereoEditor_ = editorFactory(*this);
      if (stereoEditor_ == nullptr) return;
    }
    usable_ = processor_.CreateSignalPath();
  });
}

void AStereo::Cleanup() {
  Guarded("AStereo::Cleanup", [&] { processor_.ReleaseSignalPath(); });
}

void AStereo::setParameter(VstInt32 index, float v) {
  if (index < 0 || index >= kNumParams) return;
  processor_.StoreValue(index, v);
  if (stereoEditor_ != nullptr) stereoEditor_->setParameter(index, v);
  ParameterChanged(index);
}

float AStereo::getParameter(VstInt32 index) { return processor_.Value(index); }

void AStereo::ParameterChanged(VstInt32 /*index*/) {
  Guarded("AStereo::ParameterChanged", [&] { processor_.ApplyValues(); });
}

void AStereo::ApplyCurrentProgram() {
  for (int i = 0; i < kNumParams; ++i) setParameter(i, processor_.Value(i));
}

void AStereo::setProgram(VstInt32 program) {
  if (!processor_.SelectProgram(program)) return;
  curProgram = program;
  ApplyCurrentProgram();
}

void AStereo::setProgramName(char* name) { processor_.SetProgramName(name); }

void AStereo::getProgramName(char* name) {
  CopyText(name, processor_.Program(processor_.CurrentProgram()).name);
}

void AStereo::getParameterLabel(VstInt32 index, char* label) {
  if (index >= 0 && index < kNumParams) CopyText(label, kParameterLabels[index]);
}

void AStereo::getParameterName(VstInt32 index, char* text) {
  if (index >= 0 && index < kNumParams) CopyText(text, kParameterNames[index]);
}

void AStereo::getParameterDisplay(VstInt32 index, char* text) {
  if (index < 0 || index >= kNumParams || text == nullptr) return;
  char shown[64];
  const float v = processor_.Value(index);
  switch (index) {
    case kParamResolution: std::snprintf(shown, sizeof shown, "%i", stageCount()); break;
    case kParamLinearWidth:
      std::snprintf(shown, sizeof shown, "%.0f%%", static_cast<double>(v * 200.0f));
      break;
    case kParamInvert: std::snprintf(shown, sizeof shown, "%s", inverted() ? "On" : "Off"); break;
    default: float2string(v, shown); break;
  }
  // In-range values never come near the limit; a host that sends absurd
  // values must still not get more than a display's worth of text.
  shown[kDisplayChars] = 0;
  std::strcpy(text, shown);
}

bool AStereo::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (index < 0 || index >= kNumPrograms) return false;
  CopyText(text, processor_.Program(index).name);
  return true;
}

VstInt32 AStereo::getPlugCategory() { return kPlugCategEffect; }

bool AStereo::getEffectName(char* name) {
  CopyText(name, ProductName());
  return true;
}

bool AStereo::getVendorString(char* text) {
  CopyText(text, VendorName());
  return true;
}

bool AStereo::getProductString(char* text) {
  if (text != nullptr) std::sprintf(text, "%s - %s", VendorName(), ProductName());
  return true;
}

VstInt32 AStereo::getVendorVersion() { return 1000; }
bool AStereo::beginSetProgram() { return true; }
bool AStereo::endSetProgram() { return true; }

void AStereo::resume() { processor_.Restart(); }

void AStereo::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
  Guarded("AStereo::processReplacing", [&] {
    const float rate = getSampleRate();
    if (rate != fadeRate_) {
      fadeRate_ = rate;
      processor_.SetSampleRate(rate);
    }
    BlockPeaks peaks;
    if (!processor_.Process(inputs, outputs, sampleFrames, peaks)) return;
    if (stereoEditor_ != nullptr && stereoEditor_->ViewsReady()) {
      const VstInt32 frames = std::max<VstInt32>(sampleFrames, 0);
      const float seconds = rate > 0.0f ? static_cast<float>(frames) / rate : 0.0f;
      stereoEditor_->SetOutputLevels(peaks.left, peaks.right,
                                     std::isfinite(seconds) ? seconds : 0.0f);
    }
  });
}

void AStereo::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (inputs == nullptr || outputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr ||
      outputs[0] == nullptr || outputs[1] == nullptr) {
    return;
  }
  for (VstInt32 i = 0; i < sampleFrames; ++i) {
    const float savedL = outputs[0][i];
    const float savedR = outputs[1][i];
    float* in[2] = {inputs[0] + i, inputs[1] + i};
    float* out[2] = {outputs[0] + i, outputs[1] + i};
    processReplacing(in, out, 1);
    outputs[0][i] += savedL;
    outputs[1][i] += savedR;
  }
}

}  // namespace panoravell
