// The effect base layer: turns the host's numbered requests into virtual
// operations with neutral defaults, and wraps the host callback in plain
// operations. An effect derives from EffectExtended and overrides what it needs.
//
// Threads: the host calls the dispatcher and every operation reached from it
// on its user-interface thread; process() and processReplacing() on its audio
// thread; setParameter()/getParameter() from either. The layer takes no lock
// and keeps no state that the process entries change.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/EffectEditor.h"
#include "core/aeffect.h"

namespace panoravell {

class EffectBase {
 public:
  EffectBase(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  /// Destroys the editor, if one is set.
  virtual ~EffectBase();

  EffectBase(const EffectBase&) = delete;
  EffectBase& operator=(const EffectBase&) = delete;

  /// Any thread. Default: nothing.
  virtual void setParameter(VstInt32 index, float value);
  /// Any thread. Default: 0.
  virtual float getParameter(VstInt32 index);
  /// Sets the parameter on the effect first, then tells the host.
  virtual void setParameterAutomated(VstInt32 index, float value);
  /// Audio thread: adds the effect's output to what outputs hold.
  virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
  /// Audio thread: overwrites outputs. Default: nothing.
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
  /// User-interface thread: handles opcodes 0 to 24, answers 0 to the rest.
  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt);
  virtual void open();
  virtual void close();
  virtual VstInt32 getProgram();
  virtual void setProgram(VstInt32 program);
  virtual void setProgramName(char* name);
  virtual void getProgramName(char* name);
  virtual void getParameterLabel(VstInt32 index, char* label);
  virtual void getParameterDisplay(VstInt32 index, char* text);
  virtual void getParameterName(VstInt32 index, char* text);
  virtual float getVu();
  virtual VstInt32 getChunk(void** data, bool isPreset);
  virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);
  virtual void setSampleRate(float sampleRate);
  virtual void setBlockSize(VstInt32 blockSize);
  virtual void suspend();
  virtual void resume();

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
  virtual VstInt32 getBlockSize();

  virtual VstInt32 getMasterVersion();
  virtual VstInt32 getCurrentUniqueId();
  virtual void masterIdle();
  virtual bool isInputConnected(VstInt32 input);
  virtual bool isOutputConnected(VstInt32 output);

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

  /// Handles opcodes 25 to 76 and hands every other one to EffectBase.
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) override;

  virtual EffectEditor* getEditor();
  virtual void wantEvents(VstInt32 filter = 1);
  virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
  virtual VstInt32 tempoAt(VstInt32 pos);
  virtual VstInt32 processEvents(VstEvents* events);
  virtual VstInt32 getNumAutomatableParameters();
  virtual VstInt32 getParameterQuantization();
  virtual bool canParameterBeAutomated(VstInt32 index);
  virtual bool string2parameter(VstInt32 index, char* text);
  virtual float getChannelParameter(VstInt32 channel, VstInt32 index);
  virtual VstInt32 getNumCategories();
  virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
  virtual bool copyProgram(VstInt32 destination);
  virtual bool ioChanged();
  virtual bool needIdle();
  virtual bool sizeWindow(VstInt32 width, VstInt32 height);
  virtual double updateSampleRate();
  virtual VstInt32 updateBlockSize();
  virtual VstInt32 getInputLatency();
  virtual VstInt32 getOutputLatency();
  virtual AEffect* getPreviousPlug(VstInt32 input);
  virtual AEffect* getNextPlug(VstInt32 output);
  virtual void inputConnected(VstInt32 index, bool state);
  virtual void outputConnected(VstInt32 index, bool state);
  virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
  virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
  virtual VstInt32 getPlugCategory();
  virtual VstInt32 willProcessReplacing();
  virtual VstInt32 getCurrentProcessLevel();
  virtual VstInt32 getAutomationState();
  virtual void wantAsyncOperation(bool state = true);
  virtual void hasExternalBuffer(bool state = true);
  virtual VstInt32 reportCurrentPosition();
  virtual float* reportDestinationBuffer();
  virtual bool offlineRead(VstOfflineTask* offline, VstInt32 option, bool readSource = true);
  virtual bool offlineWrite(VstOfflineTask* offline, VstInt32 option);
  virtual bool offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles,
                            VstInt32 numNewAudioFiles);
  virtual VstInt32 offlineGetCurrentPass();
  virtual VstInt32 offlineGetCurrentMetaPass();
  virtual bool offlineNotify(VstAudioFile* data, VstInt32 numAudioFiles, bool start);
  virtual bool offlinePrepare(VstOfflineTask* offline, VstInt32 count);
  virtual bool offlineRun(VstOfflineTask* offline, VstInt32 count);
  virtual VstInt32 offlineGetNumPasses();
  virtual VstInt32 offlineGetNumMetaPasses();
  virtual void setOutputSamplerate(float sampleRate);
  virtual VstSpeakerArrangement* getInputSpeakerArrangement();
  virtual VstSpeakerArrangement* getOutputSpeakerArrangement();
  virtual bool getHostVendorString(char* text);
  virtual bool getHostProductString(char* text);
  virtual VstInt32 getHostVendorVersion();
  virtual VstIntPtr hostVendorSpecific(VstInt32 arg1, VstIntPtr arg2, void* ptr, float opt);
  /// 1 when the host answers anything but 0; 0 without a host.
  virtual VstInt32 canHostDo(char* text);
  virtual void isSynth(bool state = true);
  virtual void noTail(bool state = true);
  virtual VstInt32 getHostLanguage();
  virtual void* openWindow(VstWindow* window);
  virtual bool closeWindow(VstWindow* window);
  virtual char* getDirectory();
  virtual bool updateDisplay();
  virtual bool processVariableIo(VstVariableIo* varIo);
  virtual bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output);
  virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
  virtual void setBlockSizeAndSampleRate(VstInt32 blockSize, float sampleRate);
  virtual bool setBypass(bool onOff);
  virtual bool getEffectName(char* name);
  virtual bool getErrorText(char* text);
  virtual bool getVendorString(char* text);
  virtual bool getProductString(char* text);
  virtual VstInt32 getVendorVersion();
  virtual VstIntPtr vendorSpecific(VstInt32 arg1, VstIntPtr arg2, void* ptr, float opt);
  virtual VstIntPtr canDo(char* text);
  virtual void* getIcon();
  virtual bool setViewPosition(VstInt32 x, VstInt32 y);
  virtual VstInt32 getGetTailSize();
  virtual VstInt32 fxIdle();
  virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties);
  virtual bool keysRequired();
  virtual VstInt32 getVstVersion();
  virtual VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name);
  virtual VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* current);
  virtual VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* category);
  virtual bool hasMidiProgramsChanged(VstInt32 channel);
  virtual bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName);
  virtual bool beginSetProgram();
  virtual bool endSetProgram();
  /// Tells the host that a control drag on parameter index starts or ends.
  virtual bool beginEdit(VstInt32 index);
  virtual bool endEdit(VstInt32 index);
  virtual bool openFileSelector(VstFileSelect* selector);
  virtual VstInt32 setTotalSampleToProcess(VstInt32 value);
  virtual VstInt32 getNextShellPlugin(char* name);
  virtual VstInt32 startProcess();
  virtual VstInt32 stopProcess();
  virtual bool setPanLaw(VstInt32 type, float value);
  virtual VstInt32 beginLoadBank(VstPatchChunkInfo* info);
  virtual VstInt32 beginLoadProgram(VstPatchChunkInfo* info);
  virtual bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels);
  virtual bool deallocateArrangement(VstSpeakerArrangement** arrangement);
  virtual bool copySpeaker(VstSpeakerProperties* to, VstSpeakerProperties* from);
  virtual bool matchArrangement(VstSpeakerArrangement** to, VstSpeakerArrangement* from);
};

}  // namespace panoravell
