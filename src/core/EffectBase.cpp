#include "core/EffectBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/NumberText.h"

namespace panoravell {
namespace {

EffectBase* EffectOf(AEffect* e) { return static_cast<EffectBase*>(e->object); }

VstIntPtr Truth(bool state) { return state ? 1 : 0; }

}  // namespace

EffectBase::EffectBase(audioMasterCallback host, VstInt32 programs, VstInt32 params)
    : audioMaster(host), numPrograms(programs), numParams(params) {
  std::memset(&cEffect, 0, sizeof(cEffect));
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = DispatchEntry;
  cEffect.process = ProcessEntry;
  cEffect.setParameter = SetParameterEntry;
  cEffect.getParameter = GetParameterEntry;
  cEffect.numPrograms = programs;
  cEffect.numParams = params;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  cEffect.object = this;
  cEffect.uniqueID = FourCharCode('N', 'o', 'E', 'f');
  cEffect.version = 1;
  cEffect.processReplacing = ProcessReplacingEntry;
}

EffectBase::~EffectBase() { delete editor; }

VstIntPtr PANORAVELL_CALLBACK EffectBase::DispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                        VstIntPtr value, void* ptr, float opt) {
  EffectBase* effect = EffectOf(e);
  VstIntPtr result = effect->dispatcher(opcode, index, value, ptr, opt);
  if (opcode == effClose) {
    delete effect;
    return 1;
  }
  return result;
}

void PANORAVELL_CALLBACK EffectBase::ProcessEntry(AEffect* e, float** in, float** out,
                                                  VstInt32 frames) {
  EffectOf(e)->process(in, out, frames);
}

void PANORAVELL_CALLBACK EffectBase::ProcessReplacingEntry(AEffect* e, float** in, float** out,
                                                           VstInt32 frames) {
  EffectOf(e)->processReplacing(in, out, frames);
}

void PANORAVELL_CALLBACK EffectBase::SetParameterEntry(AEffect* e, VstInt32 index, float value) {
  EffectOf(e)->setParameter(index, value);
}

float PANORAVELL_CALLBACK EffectBase::GetParameterEntry(AEffect* e, VstInt32 index) {
  return EffectOf(e)->getParameter(index);
}

VstIntPtr EffectBase::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
  return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void EffectBase::setFlag(VstInt32 flag, bool state) {
  if (state) {
    cEffect.flags |= flag;
  } else {
    cEffect.flags &= ~flag;
  }
}

void EffectBase::setEditor(EffectEditor* newEditor) {
  editor = newEditor;
  setFlag(effFlagsHasEditor, newEditor != nullptr);
}

VstIntPtr EffectBase::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) {
  VstIntPtr v = 0;
  switch (opcode) {
    case effOpen: open(); break;
    case effClose: close(); break;
    case effSetProgram:
      if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
      break;
    case effGetProgram: v = getProgram(); break;
    case effSetProgramName: setProgramName(static_cast<char*>(ptr)); break;
    case effGetProgramName: getProgramName(static_cast<char*>(ptr)); break;
    case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); break;
    case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); break;
    case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); break;
    case effGetVu: v = static_cast<VstIntPtr>(getVu() * 32767.0f); break;
    case effSetSampleRate: setSampleRate(opt); break;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); break;
    case effMainsChanged:
      if (value == 0)
        suspend();
      else
        resume();
      break;
    case effEditGetRect:
      if (editor != nullptr) v = editor->getRect(static_cast<ERect**>(ptr));
      break;
    case effEditOpen:
      if (editor != nullptr) v = editor->open(ptr);
      break;
    case effEditClose:
      if (editor != nullptr) editor->close();
      break;
    case effEditIdle:
      if (editor != nullptr) editor->idle();
      break;
    case effIdentify: v = FourCharCode('N', 'v', 'E', 'f'); break;
    case effGetChunk: v = getChunk(static_cast<void**>(ptr), index != 0); break;
    case effSetChunk: v = setChunk(ptr, static_cast<VstInt32>(value), index != 0); break;
    default: break;
  }
  return v;
}

void EffectBase::setParameter(VstInt32, float) {}
float EffectBase::getParameter(VstInt32) { return 0.0f; }
void EffectBase::setParameterAutomated(VstInt32 index, float value) {
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}
void EffectBase::processReplacing(float**, float**, VstInt32) {}
void EffectBase::open() {}
void EffectBase::close() {}
VstInt32 EffectBase::getProgram() { return curProgram; }
void EffectBase::setProgram(VstInt32 program) { curProgram = program; }
void EffectBase::setProgramName(char* name) {
  if (name) *name = 0;
}
void EffectBase::getProgramName(char* name) {
  if (name) *name = 0;
}
void EffectBase::getParameterLabel(VstInt32, char* label) {
  if (label) *label = 0;
}
void EffectBase::getParameterDisplay(VstInt32, char* text) {
  if (text) *text = 0;
}
void EffectBase::getParameterName(VstInt32, char* text) {
  if (text) *text = 0;
}
float EffectBase::getVu() { return 0.0f; }
VstInt32 EffectBase::getChunk(void**, bool) { return 0; }
VstInt32 EffectBase::setChunk(void*, VstInt32, bool) { return 0; }
void EffectBase::setSampleRate(float rate) { sampleRate.store(rate, std::memory_order_relaxed); }
void EffectBase::setBlockSize(VstInt32 size) { blockSize = size; }
void EffectBase::suspend() {}
void EffectBase::resume() {}

void EffectBase::setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
void EffectBase::setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
void EffectBase::setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
void EffectBase::hasVu(bool state) { setFlag(effFlagsHasVu, state); }
void EffectBase::hasClip(bool state) { setFlag(effFlagsHasClip, state); }
void EffectBase::canMono(bool state) { setFlag(effFlagsCanMono, state); }
void EffectBase::canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
void EffectBase::programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
void EffectBase::setRealtimeQualities(VstInt32 qualities) { cEffect.realQualities = qualities; }
void EffectBase::setOfflineQualities(VstInt32 qualities) { cEffect.offQualities = qualities; }
void EffectBase::setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }

float EffectBase::getSampleRate() { return sampleRate.load(std::memory_order_relaxed); }
VstInt32 EffectBase::getBlockSize() { return blockSize; }

VstInt32 EffectBase::getMasterVersion() {
  const auto version = static_cast<VstInt32>(callHost(audioMasterVersion));
  return version != 0 ? version : 1;
}
VstInt32 EffectBase::getCurrentUniqueId() {
  return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}
void EffectBase::masterIdle() { callHost(audioMasterIdle); }
bool EffectBase::isInputConnected(VstInt32 input) {
  return hasHost() && callHost(audioMasterPinConnected, input, 0) == 0;
}
bool EffectBase::isOutputConnected(VstInt32 output) {
  return hasHost() && callHost(audioMasterPinConnected, output, 1) == 0;
}

void EffectBase::dB2string(float value, char* text) {
  if (value <= 0.0f) {
    std::strcpy(text, "-oo");
  } else {
    float2string(static_cast<float>(20.0 * std::log10(value)), text);
  }
}

void EffectBase::Hz2string(float samples, char* text) {
  const float rate = getSampleRate();
  float2string(samples == 0.0f ? 0.0f : rate / samples, text);
}

void EffectBase::ms2string(float samples, char* text) {
  float2string(samples * 1000.0f / getSampleRate(), text);
}

void EffectBase::float2string(float value, char* text) { EightCharacterNumber(value, text); }

void EffectBase::long2string(long value, char* text) {
  if (value >= 100000000) {
    std::strcpy(text, "Huge!");
    return;
  }
  char digits[32];
  std::snprintf(digits, sizeof digits, "%7ld", value);
  digits[8] = 0;
  std::strcpy(text, digits);
}

VstIntPtr EffectExtended::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt) {
  VstIntPtr v = 0;
  switch (opcode) {
    case effProcessEvents: v = processEvents(static_cast<VstEvents*>(ptr)); break;
    case effCanBeAutomated: v = Truth(canParameterBeAutomated(index)); break;
    case effString2Parameter: v = Truth(string2parameter(index, static_cast<char*>(ptr))); break;
    case effGetNumProgramCategories: v = getNumCategories(); break;
    case effGetProgramNameIndexed:
      v = Truth(
          getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)));
      break;
    case effCopyProgram: v = Truth(copyProgram(index)); break;
    case effConnectInput:
      inputConnected(index, value != 0);
      v = 1;
      break;
    case effConnectOutput:
      outputConnected(index, value != 0);
      v = 1;
      break;
    case effGetInputProperties:
      v = Truth(getInputProperties(index, static_cast<VstPinProperties*>(ptr)));
      break;
    case effGetOutputProperties:
      v = Truth(getOutputProperties(index, static_cast<VstPinProperties*>(ptr)));
      break;
    case effGetPlugCategory: v = getPlugCategory(); break;
    case effGetCurrentPosition: v = reportCurrentPosition(); break;
    case effGetDestinationBuffer: v = reinterpret_cast<VstIntPtr>(reportDestinationBuffer()); break;
    case effOfflineNotify:
      v = offlineNotify(static_cast<VstAudioFile*>(ptr), static_cast<VstInt32>(value), index != 0);
      break;
    case effOfflinePrepare:
      v = offlinePrepare(static_cast<VstOfflineTask*>(ptr), static_cast<VstInt32>(value));
      break;
    case effOfflineRun:
      v = offlineRun(static_cast<VstOfflineTask*>(ptr), static_cast<VstInt32>(value));
      break;
    case effProcessVarIo: v = Truth(processVariableIo(static_cast<VstVariableIo*>(ptr))); break;
    case effSetSpeakerArrangement:
      v = Truth(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                      static_cast<VstSpeakerArrangement*>(ptr)));
      break;
    case effSetBlockSizeAndSampleRate:
      setBlockSizeAndSampleRate(static_cast<VstInt32>(value), opt);
      v = 1;
      break;
    case effSetBypass: v = Truth(setBypass(value != 0)); break;
    case effGetEffectName: v = Truth(getEffectName(static_cast<char*>(ptr))); break;
    case effGetErrorText: v = Truth(getErrorText(static_cast<char*>(ptr))); break;
    case effGetVendorString: v = Truth(getVendorString(static_cast<char*>(ptr))); break;
    case effGetProductString: v = Truth(getProductString(static_cast<char*>(ptr))); break;
    case effGetVendorVersion: v = getVendorVersion(); break;
    case effVendorSpecific: v = vendorSpecific(index, value, ptr, opt); break;
    case effCanDo: v = canDo(static_cast<char*>(ptr)); break;
    case effGetTailSize: v = getGetTailSize(); break;
    case effIdle: v = fxIdle(); break;
    case effGetIcon: v = reinterpret_cast<VstIntPtr>(getIcon()); break;
    case effSetViewPosition: v = Truth(setViewPosition(index, static_cast<VstInt32>(value))); break;
    case effGetParameterProperties:
      v = Truth(getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)));
      break;
    case effKeysRequired: v = keysRequired() ? 0 : 1; break;
    case effGetVstVersion: v = getVstVersion(); break;
    case effEditKeyDown:
    case effEditKeyUp:
      if (editor != nullptr) {
        VstKeyCode key{};
        key.character = index;
        key.virt = static_cast<unsigned char>(value & 0xFF);
        // The modifier travels in the float argument; its integer part is taken.
        key.modifier =
            std::isfinite(opt)
                ? static_cast<unsigned char>(static_cast<long long>(std::fmod(opt, 4096.0)) & 0xFF)
                : 0;
        v = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        // Hosts take any nonzero answer as "used"; the toolkit says -1 for a
        // key nobody took, which would otherwise swallow every key.
        if (v == -1) v = 0;
      }
      break;
    case effSetEditKnobMode:
      if (editor != nullptr) v = editor->setKnobMode(static_cast<VstInt32>(value));
      break;
    case effGetMidiProgramName:
      v = getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
      break;
    case effGetCurrentMidiProgram:
      v = getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
      break;
    case effGetMidiProgramCategory:
      v = getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
      break;
    case effHasMidiProgramsChanged: v = Truth(hasMidiProgramsChanged(index)); break;
    case effGetMidiKeyName: v = Truth(getMidiKeyName(index, static_cast<MidiKeyName*>(ptr))); break;
    case effBeginSetProgram: v = Truth(beginSetProgram()); break;
    case effEndSetProgram: v = Truth(endSetProgram()); break;
    case effGetSpeakerArrangement:
      v = Truth(getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                      static_cast<VstSpeakerArrangement**>(ptr)));
      break;
    case effShellGetNextPlugin: v = getNextShellPlugin(static_cast<char*>(ptr)); break;
    case effStartProcess: v = startProcess(); break;
    case effStopProcess: v = stopProcess(); break;
    case effSetTotalSampleToProcess:
      v = setTotalSampleToProcess(static_cast<VstInt32>(value));
      break;
    case effSetPanLaw: v = Truth(setPanLaw(static_cast<VstInt32>(value), opt)); break;
    case effBeginLoadBank: v = beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr)); break;
    case effBeginLoadProgram: v = beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr)); break;
    default: v = EffectBase::dispatcher(opcode, index, value, ptr, opt); break;
  }
  return v;
}

EffectEditor* EffectExtended::getEditor() { return editor; }
void EffectExtended::wantEvents(VstInt32 filter) { callHost(audioMasterWantMidi, 0, filter); }
VstTimeInfo* EffectExtended::getTimeInfo(VstInt32 filter) {
  return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}
VstInt32 EffectExtended::tempoAt(VstInt32 pos) {
  return static_cast<VstInt32>(callHost(audioMasterTempoAt, 0, pos));
}
VstInt32 EffectExtended::processEvents(VstEvents*) { return 0; }
VstInt32 EffectExtended::getNumAutomatableParameters() {
  return static_cast<VstInt32>(callHost(audioMasterGetNumAutomatableParameters));
}
VstInt32 EffectExtended::getParameterQuantization() {
  return static_cast<VstInt32>(callHost(audioMasterGetParameterQuantization));
}
bool EffectExtended::canParameterBeAutomated(VstInt32) { return true; }
bool EffectExtended::string2parameter(VstInt32, char*) { return false; }
float EffectExtended::getChannelParameter(VstInt32, VstInt32) { return 0.0f; }
VstInt32 EffectExtended::getNumCategories() { return 1; }
bool EffectExtended::getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
bool EffectExtended::copyProgram(VstInt32) { return false; }
bool EffectExtended::ioChanged() { return callHost(audioMasterIOChanged) != 0; }
bool EffectExtended::needIdle() { return callHost(audioMasterNeedIdle) != 0; }
bool EffectExtended::sizeWindow(VstInt32 width, VstInt32 height) {
  return callHost(audioMasterSizeWindow, width, height) != 0;
}
double EffectExtended::updateSampleRate() {
  const VstIntPtr rate = callHost(audioMasterGetSampleRate);
  if (rate > 0) sampleRate.store(static_cast<float>(rate), std::memory_order_relaxed);
  return getSampleRate();
}
VstInt32 EffectExtended::updateBlockSize() {
  const VstIntPtr size = callHost(audioMasterGetBlockSize);
  if (size > 0) blockSize = static_cast<VstInt32>(size);
  return blockSize;
}
VstInt32 EffectExtended::getInputLatency() {
  return static_cast<VstInt32>(callHost(audioMasterGetInputLatency));
}
VstInt32 EffectExtended::getOutputLatency() {
  return static_cast<VstInt32>(callHost(audioMasterGetOutputLatency));
}
AEffect* EffectExtended::getPreviousPlug(VstInt32 input) {
  return reinterpret_cast<AEffect*>(callHost(audioMasterGetPreviousPlug, input));
}
AEffect* EffectExtended::getNextPlug(VstInt32 output) {
  return reinterpret_cast<AEffect*>(callHost(audioMasterGetNextPlug, output));
}
void EffectExtended::inputConnected(VstInt32, bool) {}
void EffectExtended::outputConnected(VstInt32, bool) {}
bool EffectExtended::getInputProperties(VstInt32, VstPinProperties*) { return false; }
bool EffectExtended::getOutputProperties(VstInt32, VstPinProperties*) { return false; }
VstInt32 EffectExtended::getPlugCategory() {
  return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}
VstInt32 EffectExtended::willProcessReplacing() {
  return static_cast<VstInt32>(callHost(audioMasterWillReplaceOrAccumulate));
}
VstInt32 EffectExtended::getCurrentProcessLevel() {
  return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}
VstInt32 EffectExtended::getAutomationState() {
  return static_cast<VstInt32>(callHost(audioMasterGetAutomationState));
}
void EffectExtended::wantAsyncOperation(bool state) { setFlag(effFlagsExtIsAsync, state); }
void EffectExtended::hasExternalBuffer(bool state) { setFlag(effFlagsExtHasBuffer, state); }
VstInt32 EffectExtended::reportCurrentPosition() { return 0; }
float* EffectExtended::reportDestinationBuffer() { return nullptr; }
bool EffectExtended::offlineRead(VstOfflineTask* offline, VstInt32 option, bool readSource) {
  return callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, offline) != 0;
}
bool EffectExtended::offlineWrite(VstOfflineTask* offline, VstInt32 option) {
  return callHost(audioMasterOfflineWrite, 0, option, offline) != 0;
}
bool EffectExtended::offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles,
                                  VstInt32 numNewAudioFiles) {
  return callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, audioFiles) != 0;
}
VstInt32 EffectExtended::offlineGetCurrentPass() {
  return static_cast<VstInt32>(callHost(audioMasterOfflineGetCurrentPass));
}
VstInt32 EffectExtended::offlineGetCurrentMetaPass() {
  return static_cast<VstInt32>(callHost(audioMasterOfflineGetCurrentMetaPass));
}
bool EffectExtended::offlineNotify(VstAudioFile*, VstInt32, bool) { return false; }
bool EffectExtended::offlinePrepare(VstOfflineTask*, VstInt32) { return false; }
bool EffectExtended::offlineRun(VstOfflineTask*, VstInt32) { return false; }
VstInt32 EffectExtended::offlineGetNumPasses() { return 0; }
VstInt32 EffectExtended::offlineGetNumMetaPasses() { return 0; }
void EffectExtended::setOutputSamplerate(float rate) {
  callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, rate);
}
VstSpeakerArrangement* EffectExtended::getInputSpeakerArrangement() {
  return reinterpret_cast<VstSpeakerArrangement*>(callHost(audioMasterGetInputSpeakerArrangement));
}
VstSpeakerArrangement* EffectExtended::getOutputSpeakerArrangement() {
  return reinterpret_cast<VstSpeakerArrangement*>(callHost(audioMasterGetOutputSpeakerArrangement));
}
bool EffectExtended::getHostVendorString(char* text) {
  return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}
bool EffectExtended::getHostProductString(char* text) {
  return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}
VstInt32 EffectExtended::getHostVendorVersion() {
  return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}
VstIntPtr EffectExtended::hostVendorSpecific(VstInt32 arg1, VstIntPtr arg2, void* ptr, float opt) {
  return callHost(audioMasterVendorSpecific, arg1, arg2, ptr, opt);
}
VstInt32 EffectExtended::canHostDo(char* text) {
  return callHost(audioMasterCanDo, 0, 0, text) != 0 ? 1 : 0;
}
void EffectExtended::isSynth(bool state) { setFlag(effFlagsIsSynth, state); }
void EffectExtended::noTail(bool state) { setFlag(effFlagsNoSoundInStop, state); }
VstInt32 EffectExtended::getHostLanguage() {
  return static_cast<VstInt32>(callHost(audioMasterGetLanguage));
}
void* EffectExtended::openWindow(VstWindow* window) {
  return reinterpret_cast<void*>(callHost(audioMasterOpenWindow, 0, 0, window));
}
bool EffectExtended::closeWindow(VstWindow* window) {
  return callHost(audioMasterCloseWindow, 0, 0, window) != 0;
}
char* EffectExtended::getDirectory() {
  return reinterpret_cast<char*>(callHost(audioMasterGetDirectory));
}
bool EffectExtended::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
bool EffectExtended::processVariableIo(VstVariableIo*) { return false; }
bool EffectExtended::setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) {
  return false;
}
bool EffectExtended::getSpeakerArrangement(VstSpeakerArrangement** input,
                                           VstSpeakerArrangement** output) {
  if (input != nullptr) *input = nullptr;
  if (output != nullptr) *output = nullptr;
  return false;
}
void EffectExtended::setBlockSizeAndSampleRate(VstInt32 size, float rate) {
  blockSize = size;
  sampleRate.store(rate, std::memory_order_relaxed);
}
bool EffectExtended::setBypass(bool) { return false; }
bool EffectExtended::getEffectName(char*) { return false; }
bool EffectExtended::getErrorText(char*) { return false; }
bool EffectExtended::getVendorString(char*) { return false; }
bool EffectExtended::getProductString(char*) { return false; }
VstInt32 EffectExtended::getVendorVersion() { return 0; }
VstIntPtr EffectExtended::vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
VstIntPtr EffectExtended::canDo(char*) { return 0; }
void* EffectExtended::getIcon() { return nullptr; }
bool EffectExtended::setViewPosition(VstInt32, VstInt32) { return false; }
VstInt32 EffectExtended::getGetTailSize() { return 0; }
VstInt32 EffectExtended::fxIdle() { return 0; }
bool EffectExtended::getParameterProperties(VstInt32, VstParameterProperties*) { return false; }
bool EffectExtended::keysRequired() { return false; }
VstInt32 EffectExtended::getVstVersion() { return 2300; }
VstInt32 EffectExtended::getMidiProgramName(VstInt32, MidiProgramName*) { return 0; }
VstInt32 EffectExtended::getCurrentMidiProgram(VstInt32, MidiProgramName*) { return -1; }
VstInt32 EffectExtended::getMidiProgramCategory(VstInt32, MidiProgramCategory*) { return 0; }
bool EffectExtended::hasMidiProgramsChanged(VstInt32) { return false; }
bool EffectExtended::getMidiKeyName(VstInt32, MidiKeyName*) { return false; }
bool EffectExtended::beginSetProgram() { return false; }
bool EffectExtended::endSetProgram() { return false; }
bool EffectExtended::beginEdit(VstInt32 index) {
  return callHost(audioMasterBeginEdit, index) != 0;
}
bool EffectExtended::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }
bool EffectExtended::openFileSelector(VstFileSelect* selector) {
  return selector != nullptr && callHost(audioMasterOpenFileSelector, 0, 0, selector) != 0;
}
VstInt32 EffectExtended::setTotalSampleToProcess(VstInt32 value) { return value; }
VstInt32 EffectExtended::getNextShellPlugin(char*) { return 0; }
VstInt32 EffectExtended::startProcess() { return 0; }
VstInt32 EffectExtended::stopProcess() { return 0; }
bool EffectExtended::setPanLaw(VstInt32, float) { return false; }
VstInt32 EffectExtended::beginLoadBank(VstPatchChunkInfo*) { return 0; }
VstInt32 EffectExtended::beginLoadProgram(VstPatchChunkInfo*) { return 0; }
bool EffectExtended::allocateArrangement(VstSpeakerArrangement**, VstInt32) { return false; }
bool EffectExtended::deallocateArrangement(VstSpeakerArrangement**) { return false; }
bool EffectExtended::copySpeaker(VstSpeakerProperties*, VstSpeakerProperties*) { return false; }
bool EffectExtended::matchArrangement(VstSpeakerArrangement**, VstSpeakerArrangement*) {
  return false;
}

}  // namespace panoravell
