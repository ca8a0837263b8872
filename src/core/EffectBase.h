// The effect base layer: turns the host's numbered requests into virtual
// operations with neutral defaults, and wraps the host callback in plain
// operations. An effect derives from EffectExtended and overrides what it needs.
//
// Threads: each operation a host reaches says who calls it and on which
// thread. "UI thread" is the host's user-interface thread, which need not be
// the thread that created the effect; "audio thread" is the one that calls
// process() and processReplacing(); "any thread" means either of them or
// another of the host's, possibly while the audio thread is processing. Not
// every dispatcher request comes on the UI thread: effMainsChanged,
// effStartProcess/effStopProcess, effSetBypass, effProcessEvents and
// effGetTailSize in particular often come on the audio thread. The host-callback
// wrappers run on their caller's thread. The layer takes no lock and keeps no
// state that the process entries change.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/EffectEditor.h"
#include "core/aeffect.h"

namespace panoravell {

class EffectBase {
 public:
  EffectBase(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  /// Run by the record's dispatcher on effClose, on the UI thread. Destroys
  /// the editor, if one is set.
  virtual ~EffectBase();

  EffectBase(const EffectBase&) = delete;
  EffectBase& operator=(const EffectBase&) = delete;

  /// The host may call this from any thread, including the audio thread, and
  /// while another thread is processing; the editor calls it on the UI thread.
  /// Default: nothing.
  virtual void setParameter(VstInt32 index, float value);
  /// Any thread, including the audio thread. Default: 0.
  virtual float getParameter(VstInt32 index);
  /// Called by the editor on the UI thread, not by the host: sets the
  /// parameter on the effect first, then tells the host.
  virtual void setParameterAutomated(VstInt32 index, float value);
  /// Audio thread: adds the effect's output to what outputs hold.
  virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
  /// Audio thread: overwrites outputs. Default: nothing.
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
  /// The host's numbered requests, on the thread each handler below names.
  /// Handles opcodes 0 to 24, answers 0 to the rest.
  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt);
  /// effOpen, UI thread, once the host holds the record. Default: nothing.
  virtual void open();
  /// effClose, UI thread; the record's dispatcher then destroys the effect.
  virtual void close();
  /// effGetProgram and effSetProgram: any thread, usually the UI thread; a host
  /// that plays program changes from a track may send them on the audio thread.
  virtual VstInt32 getProgram();
  virtual void setProgram(VstInt32 program);
  /// effSetProgramName and effGetProgramName, UI thread.
  virtual void setProgramName(char* name);
  virtual void getProgramName(char* name);
  /// effGetParamLabel, effGetParamDisplay and effGetParamName: any thread,
  /// usually the UI thread.
  virtual void getParameterLabel(VstInt32 index, char* label);
  virtual void getParameterDisplay(VstInt32 index, char* text);
  virtual void getParameterName(VstInt32 index, char* text);
  /// effGetVu, UI thread.
  virtual float getVu();
  /// effGetChunk and effSetChunk: any thread, usually the UI thread; hosts may
  /// save and load projects on a worker thread.
  virtual VstInt32 getChunk(void** data, bool isPreset);
  virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);
  /// effSetSampleRate and effSetBlockSize, meant for while suspended: any
  /// thread, usually the UI thread.
  virtual void setSampleRate(float sampleRate);
  virtual void setBlockSize(VstInt32 blockSize);
  /// effMainsChanged (value 0 suspends, anything else resumes): the host may
  /// call this from any thread, including the audio thread.
  virtual void suspend();
  virtual void resume();

  /// Record setup, called by the effect itself, normally from its constructor.
  virtual void setUniqueID(VstInt32 id);
  virtual void setNumInputs(VstInt32 inputs);
  virtual void setNumOutputs(VstInt32 outputs);
  virtual void hasVu(bool state);
  virtual void hasClip(bool state);
  virtual void canMono(bool state);
  virtual void canProcessReplacing(bool state);
  virtual void programsAreChunks(bool state);
  virtual void setRealtimeQualities(VstInt32 qualities);
  virtual void setOfflineQualities(VstInt32 qualities);
  virtual void setInitialDelay(VstInt32 delay);

  /// Any thread; the audio thread reads it for the meters' block duration.
  virtual float getSampleRate();
  /// The stored block size, for the effect's own use; no request reaches it.
  virtual VstInt32 getBlockSize();

  /// Host queries: they run on the caller's thread and answer a neutral
  /// value without a host. masterIdle() is for the UI thread.
  virtual VstInt32 getMasterVersion();
  virtual VstInt32 getCurrentUniqueId();
  virtual void masterIdle();
  virtual bool isInputConnected(VstInt32 input);
  virtual bool isOutputConnected(VstInt32 output);

  /// Number texts for the parameter displays; any thread.
  virtual void dB2string(float value, char* text);
  virtual void Hz2string(float samples, char* text);
  virtual void ms2string(float samples, char* text);
  /// At most eight characters, the point and any sign included.
  virtual void float2string(float value, char* text);
  virtual void long2string(long value, char* text);

  AEffect* getAeffect() { return &cEffect; }
  /// Stores the editor (owned from now on) and sets or clears the editor flag.
  void setEditor(EffectEditor* editor);

 protected:
  /// Calls the host callback with this effect's record, or answers 0 without a host.
  VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f);
  bool hasHost() const { return audioMaster != nullptr; }
  void setFlag(VstInt32 flag, bool state);

  std::atomic<float> sampleRate{44100.0f};
  EffectEditor* editor = nullptr;
  audioMasterCallback audioMaster;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 curProgram = 0;
  VstInt32 blockSize = 1024;
  AEffect cEffect;

 private:
  static VstIntPtr PANORAVELL_CALLBACK DispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                     VstIntPtr value, void* ptr, float opt);
  static void PANORAVELL_CALLBACK ProcessEntry(AEffect* e, float** in, float** out,
                                               VstInt32 frames);
  static void PANORAVELL_CALLBACK ProcessReplacingEntry(AEffect* e, float** in, float** out,
                                                        VstInt32 frames);
  static void PANORAVELL_CALLBACK SetParameterEntry(AEffect* e, VstInt32 index, float value);
  static float PANORAVELL_CALLBACK GetParameterEntry(AEffect* e, VstInt32 index);
};

class EffectExtended : public EffectBase {
 public:
  using EffectBase::EffectBase;

  /// Handles opcodes 25 to 76 and hands every other one to EffectBase; each
  /// request comes on the thread its handler below names.
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) override;

  /// The editor pointer, for the effect's own use.
  virtual EffectEditor* getEditor();
  /// Host queries, on the caller's thread; getTimeInfo() is meant for the
  /// audio thread, inside a process call.
  virtual void wantEvents(VstInt32 filter = 1);
  virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
  virtual VstInt32 tempoAt(VstInt32 pos);
  /// effProcessEvents, audio thread, just before the block the events belong to.
  virtual VstInt32 processEvents(VstEvents* events);
  /// Host queries, on the caller's thread.
  virtual VstInt32 getNumAutomatableParameters();
  virtual VstInt32 getParameterQuantization();
  /// effCanBeAutomated and effString2Parameter, UI thread.
  virtual bool canParameterBeAutomated(VstInt32 index);
  virtual bool string2parameter(VstInt32 index, char* text);
  /// No request reaches it. Default: 0.
  virtual float getChannelParameter(VstInt32 channel, VstInt32 index);
  /// effGetNumProgramCategories, effGetProgramNameIndexed and effCopyProgram,
  /// UI thread.
  virtual VstInt32 getNumCategories();
  virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
  virtual bool copyProgram(VstInt32 destination);
  /// Host queries, on the caller's thread; sizeWindow() is for the editor on
  /// the UI thread.
  virtual bool ioChanged();
  virtual bool needIdle();
  virtual bool sizeWindow(VstInt32 width, VstInt32 height);
  virtual double updateSampleRate();
  virtual VstInt32 updateBlockSize();
  virtual VstInt32 getInputLatency();
  virtual VstInt32 getOutputLatency();
  virtual AEffect* getPreviousPlug(VstInt32 input);
  virtual AEffect* getNextPlug(VstInt32 output);
  /// effConnectInput and effConnectOutput: any thread, usually the UI thread.
  virtual void inputConnected(VstInt32 index, bool state);
  virtual void outputConnected(VstInt32 index, bool state);
  /// effGetInputProperties, effGetOutputProperties and effGetPlugCategory, UI
  /// thread.
  virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
  virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
  virtual VstInt32 getPlugCategory();
  /// Host queries, on the caller's thread; getCurrentProcessLevel() tells
  /// which kind of thread that is.
  virtual VstInt32 willProcessReplacing();
  virtual VstInt32 getCurrentProcessLevel();
  virtual VstInt32 getAutomationState();
  /// Record setup, called by the effect itself.
  virtual void wantAsyncOperation(bool state = true);
  virtual void hasExternalBuffer(bool state = true);
  /// effGetCurrentPosition and effGetDestinationBuffer: any thread, for hosts
  /// that process asynchronously.
  virtual VstInt32 reportCurrentPosition();
  virtual float* reportDestinationBuffer();
  /// Host queries for offline processing, on the caller's thread.
  virtual bool offlineRead(VstOfflineTask* offline, VstInt32 option, bool readSource = true);
  virtual bool offlineWrite(VstOfflineTask* offline, VstInt32 option);
  virtual bool offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles,
                            VstInt32 numNewAudioFiles);
  virtual VstInt32 offlineGetCurrentPass();
  virtual VstInt32 offlineGetCurrentMetaPass();
  /// effOfflineNotify, effOfflinePrepare and effOfflineRun: any thread, the
  /// one the host does its offline processing on.
  virtual bool offlineNotify(VstAudioFile* data, VstInt32 numAudioFiles, bool start);
  virtual bool offlinePrepare(VstOfflineTask* offline, VstInt32 count);
  virtual bool offlineRun(VstOfflineTask* offline, VstInt32 count);
  /// No request reaches these. Default: 0.
  virtual VstInt32 offlineGetNumPasses();
  virtual VstInt32 offlineGetNumMetaPasses();
  /// Host queries, on the caller's thread.
  virtual void setOutputSamplerate(float sampleRate);
  virtual VstSpeakerArrangement* getInputSpeakerArrangement();
  virtual VstSpeakerArrangement* getOutputSpeakerArrangement();
  virtual bool getHostVendorString(char* text);
  virtual bool getHostProductString(char* text);
  virtual VstInt32 getHostVendorVersion();
  virtual VstIntPtr hostVendorSpecific(VstInt32 arg1, VstIntPtr arg2, void* ptr, float opt);
  /// 1 when the host answers anything but 0; 0 without a host.
  virtual VstInt32 canHostDo(char* text);
  /// Record setup, called by the effect itself.
  virtual void isSynth(bool state = true);
  virtual void noTail(bool state = true);
  /// Host queries, on the caller's thread; closeWindow() is for the editor on
  /// the UI thread.
  virtual VstInt32 getHostLanguage();
  virtual void* openWindow(VstWindow* window);
  virtual bool closeWindow(VstWindow* window);
  virtual char* getDirectory();
  virtual bool updateDisplay();
  /// effProcessVarIo: the audio thread, or the host's offline thread, in
  /// place of a process call.
  virtual bool processVariableIo(VstVariableIo* varIo);
  /// effSetSpeakerArrangement and effGetSpeakerArrangement, UI thread, while
  /// suspended.
  virtual bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output);
  virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
  /// effSetBlockSizeAndSampleRate, meant for while suspended: any thread,
  /// usually the UI thread.
  virtual void setBlockSizeAndSampleRate(VstInt32 blockSize, float sampleRate);
  /// effSetBypass: the host may call this from any thread, including the
  /// audio thread between two blocks.
  virtual bool setBypass(bool onOff);
  /// effGetEffectName, effGetErrorText, effGetVendorString,
  /// effGetProductString and effGetVendorVersion: UI thread, also while the
  /// host scans its plug-ins.
  virtual bool getEffectName(char* name);
  virtual bool getErrorText(char* text);
  virtual bool getVendorString(char* text);
  virtual bool getProductString(char* text);
  virtual VstInt32 getVendorVersion();
  /// effVendorSpecific: any thread, including the audio thread; hosts carry
  /// their own extensions in it.
  virtual VstIntPtr vendorSpecific(VstInt32 arg1, VstIntPtr arg2, void* ptr, float opt);
  /// effCanDo: any thread, usually the UI thread.
  virtual VstIntPtr canDo(char* text);
  /// effGetIcon and effSetViewPosition, UI thread.
  virtual void* getIcon();
  virtual bool setViewPosition(VstInt32 x, VstInt32 y);
  /// effGetTailSize: any thread, often the audio thread.
  virtual VstInt32 getGetTailSize();
  /// effIdle, UI thread, for effects that asked with needIdle().
  virtual VstInt32 fxIdle();
  /// effGetParameterProperties and effKeysRequired, UI thread.
  virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties);
  virtual bool keysRequired();
  /// effGetVstVersion: any thread, usually while the host loads the effect.
  virtual VstInt32 getVstVersion();
  /// effGetMidiProgramName, effGetCurrentMidiProgram, effGetMidiProgramCategory,
  /// effHasMidiProgramsChanged and effGetMidiKeyName, UI thread.
  virtual VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name);
  virtual VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* current);
  virtual VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* category);
  virtual bool hasMidiProgramsChanged(VstInt32 channel);
  virtual bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName);
  /// effBeginSetProgram and effEndSetProgram, around a program change and on
  /// its thread (see setProgram).
  virtual bool beginSetProgram();
  virtual bool endSetProgram();
  /// Called by the editor on the UI thread, not by the host: tells the host
  /// that a control drag on parameter index starts or ends.
  virtual bool beginEdit(VstInt32 index);
  virtual bool endEdit(VstInt32 index);
  /// Host query, for the editor on the UI thread.
  virtual bool openFileSelector(VstFileSelect* selector);
  /// effSetTotalSampleToProcess: any thread, before offline processing.
  virtual VstInt32 setTotalSampleToProcess(VstInt32 value);
  /// effShellGetNextPlugin, UI thread, while the host scans its plug-ins.
  virtual VstInt32 getNextShellPlugin(char* name);
  /// effStartProcess and effStopProcess, around a run of process calls: the
  /// host may call these from any thread, including the audio thread.
  virtual VstInt32 startProcess();
  virtual VstInt32 stopProcess();
  /// effSetPanLaw, UI thread, while suspended.
  virtual bool setPanLaw(VstInt32 type, float value);
  /// effBeginLoadBank and effBeginLoadProgram, before the setChunk they
  /// announce and on its thread.
  virtual VstInt32 beginLoadBank(VstPatchChunkInfo* info);
  virtual VstInt32 beginLoadProgram(VstPatchChunkInfo* info);
  /// Speaker-arrangement utilities for the effect's own use; no request
  /// reaches them.
  virtual bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels);
  virtual bool deallocateArrangement(VstSpeakerArrangement** arrangement);
  virtual bool copySpeaker(VstSpeakerProperties* to, VstSpeakerProperties* from);
  virtual bool matchArrangement(VstSpeakerArrangement** to, VstSpeakerArrangement* from);
};

}  // namespace panoravell
