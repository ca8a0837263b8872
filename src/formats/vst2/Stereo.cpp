#include "formats/vst2/Stereo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Assert.h"
#include "dsp/StereoParameters.h"
#include "dsp/StereoState.h"

PANORAVELL_BUILD_RECORD(Stereo);

namespace panoravell {
namespace {

void CopyText(char* destination, const char* text) {
  if (destination != nullptr) std::strcpy(destination, text);
}

}  // namespace

AStereo::AStereo(audioMasterCallback audioMaster, EditorFactory editorFactory)
    : EffectExtended(audioMaster, kNumPrograms, kNumParams) {
  setNumInputs(2);
  setNumOutputs(2);
  canProcessReplacing(true);
  programsAreChunks(true);
  curProgram = 0;
  setUniqueID(FourCharCode('V', 'R', 'P', 'L'));
  Init(editorFactory);
  // The processor holds the factory programs; program 0 is current.
  ApplyCurrentProgram();
  // The host holds no values yet that could be stale.
  displayStale_.store(false, std::memory_order_relaxed);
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
    processor_.CreateSignalPath();
    usable_ = true;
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
  // Resolution lands on whole stages: the host's copy of the value it sent
  // is stale now.
  const float kept = processor_.Value(index);
  if (std::memcmp(&kept, &v, sizeof v) != 0) HostValuesChanged();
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
  HostValuesChanged();
}

void AStereo::setProgramName(char* name) { processor_.SetProgramName(name); }

void AStereo::getProgramName(char* name) {
  CopyText(name, processor_.Program(processor_.CurrentProgram()).name);
}

void AStereo::getParameterLabel(VstInt32 index, char* label) {
  if (index >= 0 && index < kNumParams) CopyText(label, Parameter(index).label);
}

void AStereo::getParameterName(VstInt32 index, char* text) {
  if (index >= 0 && index < kNumParams) CopyText(text, Parameter(index).name);
}

void AStereo::getParameterDisplay(VstInt32 index, char* text) {
  if (index < 0 || index >= kNumParams) return;
  // Hosts give room for eight characters and the end.
  ParameterDisplay(index, processor_.Value(index), stageCount(), inverted(), text, 9);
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

VstInt32 AStereo::getVendorVersion() { return ProductVendorVersion(); }
bool AStereo::beginSetProgram() { return true; }
bool AStereo::endSetProgram() { return true; }

void AStereo::resume() { processor_.Restart(); }

bool AStereo::OnAudioThread() const {
  return audioThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

VstIntPtr AStereo::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt) {
  const VstIntPtr answer = EffectExtended::dispatcher(opcode, index, value, ptr, opt);
  // Hosts re-read every value on this request; it belongs on their own
  // threads, never the audio one, and never while the effect is closing.
  if (opcode != effClose && !OnAudioThread() &&
      displayStale_.exchange(false, std::memory_order_acq_rel)) {
    updateDisplay();
  }
  return answer;
}

VstInt32 AStereo::getChunk(void** data, bool isPreset) {
  if (data == nullptr) return 0;
  VstInt32 size = 0;
  Guarded("AStereo::getChunk", [&] {
    chunk_ = isPreset ? SaveProgram(processor_.ReadProgram(processor_.CurrentProgram()))
                      : SaveBank(CaptureBank(processor_));
    *data = chunk_.data();
    size = static_cast<VstInt32>(chunk_.size());
  });
  return size;
}

VstInt32 AStereo::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  if (data == nullptr || byteSize <= 0) return 0;
  VstInt32 taken = 0;
  Guarded("AStereo::setChunk", [&] {
    const auto size = static_cast<std::size_t>(byteSize);
    if (isPreset) {
      StereoProgram program;
      if (!ReadProgram(data, size, program)) return;
      processor_.StoreProgram(processor_.CurrentProgram(), program);
    } else {
      BankState bank;
      if (!ReadBank(data, size, bank)) return;
      RestoreBank(processor_, bank);
      curProgram = bank.current;
    }
    ApplyCurrentProgram();
    HostValuesChanged();
    taken = 1;
  });
  return taken;
}

bool AStereo::getParameterProperties(VstInt32 index, VstParameterProperties* properties) {
  if (properties == nullptr || (index != kParamInvert && index != kParamResolution)) return false;
  *properties = VstParameterProperties{};
  std::snprintf(properties->label, sizeof properties->label, "%s", Parameter(index).name);
  std::snprintf(properties->shortLabel, sizeof properties->shortLabel, "%s", Parameter(index).name);
  if (index == kParamInvert) {
    properties->flags = kParameterIsSwitch;
  } else {
    // Whole stages 1..10, which the host maps onto 0..1 as (stages - 1) / 9.
    properties->flags = kParameterUsesIntegerMinMax | kParameterUsesIntegerStep;
    properties->minInteger = 1;
    properties->maxInteger = kMaxStages;
    properties->stepInteger = 1;
    properties->largeStepInteger = 1;
  }
  return true;
}

VstIntPtr AStereo::vendorSpecific(VstInt32 arg1, VstIntPtr arg2, void* ptr, float) {
  if (arg1 != cEffect.uniqueID || arg2 != FourCharCode('k', 'e', 'r', 'n') || ptr == nullptr ||
      dsp() == nullptr) {
    return 0;
  }
  std::snprintf(static_cast<char*>(ptr), 16, "%s", dsp()->kernel->name);
  return 1;
}

void AStereo::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
  Guarded("AStereo::processReplacing", [&] {
    audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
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
