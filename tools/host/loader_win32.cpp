#include <windows.h>

#include "ClapModule.h"
#include "PluginLoader.h"
#include "SharedLibrary.h"

namespace panoravell::host {
namespace {

using EntryProc = AEffect*(PANORAVELL_CALLBACK*)(audioMasterCallback);

class Win32Module final : public PluginModule {
 public:
  Win32Module(HMODULE handle, EntryProc entry, std::string name)
      : handle_(handle), entry_(entry), name_(std::move(name)) {}
  ~Win32Module() override { FreeLibrary(handle_); }
  AEffect* CreateEffect(audioMasterCallback callback) override { return entry_(callback); }
  const std::string& EntryName() const override { return name_; }

 private:
  HMODULE handle_;
  EntryProc entry_;
  std::string name_;
};

// Build systems hand out Unix paths when the tests run under Wine, which maps
// the Unix root to drive Z:. Windows paths pass through untouched.
std::string NativePath(const std::string& path) {
  std::string native = path;
  if (!native.empty() && native[0] == '/' && (native.size() < 2 || native[1] != '/')) {
    native.insert(0, "Z:");
  }
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  return native;
}

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = "error " + std::to_string(code);
  if (length != 0 && text != nullptr) {
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    message += " (" + reason + ")";
  }
  LocalFree(text);
  return message;
}

}  // namespace

void* OpenSharedLibrary(const std::string& path, std::string& error) {
  const std::string native = NativePath(path);
  HMODULE handle = LoadLibraryA(native.c_str());
  if (handle == nullptr) error = "cannot load plug-in " + native + ": " + LastErrorText();
  return handle;
}

void* SharedLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::unique_ptr<PluginModule> LoadPluginModule(const std::string& path, std::string& error) {
  if (IsClapPath(path)) return LoadClapModule(path, error);
  auto handle = static_cast<HMODULE>(OpenSharedLibrary(path, error));
  if (handle == nullptr) return nullptr;
  const std::string native = NativePath(path);
  for (const char* name : {"VSTPluginMain", "main"}) {
    if (FARPROC symbol = GetProcAddress(handle, name)) {
      // Through the generic function pointer type: FARPROC has the wrong signature.
      auto entry = reinterpret_cast<EntryProc>(reinterpret_cast<void (*)()>(symbol));
      return std::make_unique<Win32Module>(handle, entry, name);
    }
  }
  FreeLibrary(handle);
  error = "not a VST 2.x plug-in (no VSTPluginMain or main entry): " + native;
  return nullptr;
}

}  // namespace panoravell::host
