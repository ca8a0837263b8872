#include "effect_session.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace panoravell::tool {
namespace {

/// Every text request gets a buffer this size, zeroed, whatever its documented limit.
constexpr std::size_t kTextBufferSize = 256;

VstIntPtr PANORAVELL_CALLBACK HostCallback(AEffect* /*effect*/, VstInt32 opcode, VstInt32 /*index*/,
                                           VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/) {
  return opcode == audioMasterVersion ? kHostVersion : 0;
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string ExecutableDirectory() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return ".";
  return exe.parent_path().string();
}

}  // namespace

std::string ResolvePluginPath(const std::string& from_option) {
  if (!from_option.empty()) return from_option;
  if (const char* env = std::getenv("PANORAVELL_PLUGIN"); env != nullptr && *env != '\0') {
    return env;
  }
  const std::filesystem::path folder = ExecutableDirectory();
  const std::filesystem::path beside = folder / "Panoravell.so";
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside.string();
  // Where cmake --install and the packages put it: ../lib/vst/ from bin/.
  const std::filesystem::path installed = (folder / PANORAVELL_INSTALLED_PLUGIN).lexically_normal();
  if (std::filesystem::exists(installed, error)) return installed.string();
  return beside.string();
}

std::shared_ptr<host::PluginModule> LoadPlugin(const std::string& path) {
  std::string error;
  std::unique_ptr<host::PluginModule> module = host::LoadPluginModule(path, error);
  if (!module) throw std::runtime_error(error);
  return module;
}

Effect::Effect(std::shared_ptr<host::PluginModule> module, audioMasterCallback callback)
    : module_(std::move(module)) {
  effect_ = module_->CreateEffect(callback != nullptr ? callback : &HostCallback);
  if (effect_ == nullptr) throw std::runtime_error("the plug-in could not be created");
  if (effect_->magic != kEffectMagic || effect_->dispatcher == nullptr) {
    throw std::runtime_error("the plug-in returned something that is not an effect record");
  }
  Dispatch(effOpen);
}

Effect::~Effect() {
  CloseEditor();
  Suspend();
  Dispatch(effClose);
}

VstIntPtr Effect::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                           float opt) const {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Effect::Text(VstInt32 opcode, VstInt32 index, VstIntPtr value) const {
  char buffer[kTextBufferSize] = {};
  Dispatch(opcode, index, value, buffer);
  // Never trust the terminator; drop the padding some plug-ins add.
  return Trimmed(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
}

std::string Effect::EffectName() const { return Text(effGetEffectName); }
std::string Effect::VendorString() const { return Text(effGetVendorString); }
std::string Effect::ProductString() const { return Text(effGetProductString); }
VstIntPtr Effect::VendorVersion() const { return Dispatch(effGetVendorVersion); }

int Effect::CurrentProgram() const { return static_cast<int>(Dispatch(effGetProgram)); }
void Effect::SetProgram(int program) { Dispatch(effSetProgram, 0, program); }

std::string Effect::ProgramName(int program) const {
  char buffer[kTextBufferSize] = {};
  if (Dispatch(effGetProgramNameIndexed, program, 0, buffer) == 0) return {};
  return Trimmed(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
}

std::string Effect::ParameterName(int index) const { return Text(effGetParamName, index); }
std::string Effect::ParameterLabel(int index) const { return Text(effGetParamLabel, index); }
std::string Effect::ParameterDisplay(int index) const { return Text(effGetParamDisplay, index); }

float Effect::GetParameter(int index) const { return effect_->getParameter(effect_, index); }
void Effect::SetParameter(int index, float value) { effect_->setParameter(effect_, index, value); }

void Effect::Resume(double sample_rate, int max_block) {
  if (effect_->processReplacing == nullptr) {
    throw std::runtime_error("the plug-in offers no replacing process call");
  }
  Suspend();
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sample_rate));
  Dispatch(effSetBlockSize, 0, max_block);
  Dispatch(effMainsChanged, 0, 1);
  resumed_ = true;
}

void Effect::Suspend() {
  if (!resumed_) return;
  Dispatch(effMainsChanged, 0, 0);
  resumed_ = false;
}

void Effect::Process(float** inputs, float** outputs, int frames) {
  effect_->processReplacing(effect_, inputs, outputs, frames);
}

void Effect::SetHostData(void* data) { effect_->resvd1 = reinterpret_cast<VstIntPtr>(data); }

void* Effect::HostData(const AEffect* effect) {
  return effect != nullptr ? reinterpret_cast<void*>(effect->resvd1) : nullptr;
}

bool Effect::EditorSize(int& width, int& height) const {
  ERect* rect = nullptr;
  if (Dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) return false;
  width = rect->right - rect->left;
  height = rect->bottom - rect->top;
  return width > 0 && height > 0;
}

bool Effect::OpenEditor(void* parent) {
  CloseEditor();
  editor_open_ = Dispatch(effEditOpen, 0, 0, parent) != 0;
  return editor_open_;
}

void Effect::IdleEditor() {
  if (editor_open_) Dispatch(effEditIdle);
}

void Effect::CloseEditor() {
  if (!editor_open_) return;
  editor_open_ = false;
  Dispatch(effEditClose);
}

int FindProgram(const Effect& effect, std::string_view number_or_name) {
  const int count = effect.NumPrograms();
  int number = 0;
  const char* end = number_or_name.data() + number_or_name.size();
  const auto [ptr, ec] = std::from_chars(number_or_name.data(), end, number);
  if (ec == std::errc() && ptr == end) {
    if (number < 0 || number >= count) {
      throw std::runtime_error("no program " + std::string(number_or_name) + " (the plug-in has " +
                               std::to_string(count) + ": 0-" + std::to_string(count - 1) + ")");
    }
    return number;
  }
  const std::string wanted = Trimmed(number_or_name);
  for (int i = 0; i < count; ++i) {
    if (EqualNoCase(effect.ProgramName(i), wanted)) return i;
  }
  throw std::runtime_error("unknown program '" + std::string(number_or_name) +
                           "' (see 'panoravell info')");
}

int FindParameter(const Effect& effect, std::string_view name) {
  const std::string wanted = Trimmed(name);
  std::string known;
  for (int i = 0; i < effect.NumParameters(); ++i) {
    const std::string reported = effect.ParameterName(i);
    if (EqualNoCase(reported, wanted)) return i;
    known += (i > 0 ? ", " : "") + reported;
  }
  throw std::runtime_error("unknown parameter '" + std::string(name) + "' (known: " + known + ")");
}

std::string FormatUniqueId(VstInt32 id) {
  const auto bits = static_cast<std::uint32_t>(id);
  std::string chars;
  bool printable = true;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((bits >> shift) & 0xFF);
    printable = printable && std::isprint(c);
    chars += static_cast<char>(c);
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", bits);
  return printable ? "'" + chars + "'" : std::string(hex);
}

}  // namespace panoravell::tool
