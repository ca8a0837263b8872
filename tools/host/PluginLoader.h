// Loading a plug-in module the way a host does: open the library, find its
// exported entry, and create effect instances through it. One implementation
// per platform (loader_posix.cpp, loader_win32.cpp); hosts and the plug-in
// level tests see only this interface.
#pragma once

#include <memory>
#include <string>

#include "core/aeffect.h"

namespace panoravell::host {

class PluginModule {
 public:
  virtual ~PluginModule() = default;
  /// Calls the module's entry with the given host callback; null when the
  /// plug-in refuses to create an effect.
  virtual AEffect* CreateEffect(audioMasterCallback callback) = 0;
  /// The name of the entry that was found ("VSTPluginMain" or "main").
  virtual const std::string& EntryName() const = 0;
};

/// Opens the module at path and finds its entry ("VSTPluginMain", else "main").
/// On failure returns null and sets error to a one-line reason.
std::unique_ptr<PluginModule> LoadPluginModule(const std::string& path, std::string& error);

}  // namespace panoravell::host
