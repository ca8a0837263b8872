#include <dlfcn.h>

#include "ClapModule.h"
#include "PluginLoader.h"
#include "SharedLibrary.h"

namespace panoravell::host {
namespace {

using EntryProc = AEffect* (*)(audioMasterCallback);

class PosixModule final : public PluginModule {
 public:
  PosixModule(void* handle, EntryProc entry, std::string name)
      : handle_(handle), entry_(entry), name_(std::move(name)) {}
  ~PosixModule() override { dlclose(handle_); }
  AEffect* CreateEffect(audioMasterCallback callback) override { return entry_(callback); }
  const std::string& EntryName() const override { return name_; }

 private:
  void* handle_;
  EntryProc entry_;
  std::string name_;
};

}  // namespace

void* OpenSharedLibrary(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load plug-in " + path + ": " + (reason != nullptr ? reason : "unknown error");
  }
  return handle;
}

void* SharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseSharedLibrary(void* library) { dlclose(library); }

std::unique_ptr<PluginModule> LoadPluginModule(const std::string& path, std::string& error) {
  if (IsClapPath(path)) return LoadClapModule(path, error);
  void* handle = OpenSharedLibrary(path, error);
  if (handle == nullptr) return nullptr;
  for (const char* name : {"VSTPluginMain", "main"}) {
    if (void* symbol = dlsym(handle, name)) {
      return std::make_unique<PosixModule>(handle, reinterpret_cast<EntryProc>(symbol), name);
    }
  }
  dlclose(handle);
  error = "not a VST 2.x plug-in (no VSTPluginMain or main entry): " + path;
  return nullptr;
}

}  // namespace panoravell::host
