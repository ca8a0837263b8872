// Builds without CLAP's headers: a .clap is named, not loaded.
#include <string>

#include "ClapModule.h"

namespace panoravell::host {

std::unique_ptr<PluginModule> LoadClapModule(const std::string& path, std::string& error) {
  error = "this build cannot load CLAP plug-ins: " + path;
  return nullptr;
}

}  // namespace panoravell::host
