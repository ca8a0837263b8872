// The host side of one plug-in: loading the module through its exported entry
// and driving effect instances through nothing but the AEffect record, the
// way any host would.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/aeffect.h"
#include "host/PluginLoader.h"

namespace panoravell::tool {

/// The version this host reports; the plug-in refuses hosts that answer 0.
constexpr VstIntPtr kHostVersion = 2400;

/// --plugin if given, else $PANORAVELL_PLUGIN, else Panoravell.so next to the
/// running executable (a build folder), else the installed module
/// (../lib/vst/Panoravell.so from the executable's folder); when neither is
/// there, the one next to the executable, for the error to name.
std::string ResolvePluginPath(const std::string& from_option);

/// Loads the module at path. Throws std::runtime_error with a one-line reason.
std::shared_ptr<host::PluginModule> LoadPlugin(const std::string& path);

/// One effect instance: opened on construction, closed on destruction.
class Effect {
 public:
  /// Throws when the module refuses to create an effect or hands back a
  /// record that is not one. Without a callback the effect gets a host that
  /// answers only audioMasterVersion.
  explicit Effect(std::shared_ptr<host::PluginModule> module,
                  audioMasterCallback callback = nullptr);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  int NumPrograms() const { return effect_->numPrograms; }
  int NumParameters() const { return effect_->numParams; }
  int NumInputs() const { return effect_->numInputs; }
  int NumOutputs() const { return effect_->numOutputs; }
  VstInt32 UniqueId() const { return effect_->uniqueID; }
  /// Frames the output lags the input by.
  int InitialDelay() const { return effect_->initialDelay; }

  // Texts come back without surrounding blanks.
  std::string EffectName() const;
  std::string VendorString() const;
  std::string ProductString() const;
  VstIntPtr VendorVersion() const;

  int CurrentProgram() const;
  void SetProgram(int program);
  /// The name of any program slot, without switching to it.
  std::string ProgramName(int program) const;

  std::string ParameterName(int index) const;
  std::string ParameterLabel(int index) const;
  std::string ParameterDisplay(int index) const;
  float GetParameter(int index) const;
  void SetParameter(int index, float value);

  /// Sets rate and block size and switches processing on.
  void Resume(double sample_rate, int max_block);
  /// Switches processing off; safe to call when not resumed.
  void Suspend();
  /// frames must not exceed the block size given to Resume.
  void Process(float** inputs, float** outputs, int frames);

  /// The host's own word in the record (resvd1), for a callback to find its
  /// host by the effect it is called for.
  void SetHostData(void* data);
  static void* HostData(const AEffect* effect);

  bool HasEditor() const { return (effect_->flags & effFlagsHasEditor) != 0; }
  /// The size effEditGetRect reports; false when the plug-in gives none.
  bool EditorSize(int& width, int& height) const;
  /// effEditOpen with the platform's window handle; false when refused.
  bool OpenEditor(void* parent);
  void IdleEditor();
  /// effEditClose; safe to call when the editor is not open. The destructor
  /// closes an editor left open.
  void CloseEditor();

 private:
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) const;
  std::string Text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) const;

  std::shared_ptr<host::PluginModule> module_;
  AEffect* effect_ = nullptr;
  bool resumed_ = false;
  bool editor_open_ = false;
};

/// A program number within range or a program name (case-insensitive; the
/// first slot of that name). Throws std::runtime_error otherwise.
int FindProgram(const Effect& effect, std::string_view number_or_name);

/// A parameter by its reported name, case-insensitive. Throws std::runtime_error
/// listing the names when there is no such parameter.
int FindParameter(const Effect& effect, std::string_view name);

/// The four characters of a unique id, quoted, e.g. 'PnRv', with the hex value
/// when some character is not printable.
std::string FormatUniqueId(VstInt32 id);

}  // namespace panoravell::tool
