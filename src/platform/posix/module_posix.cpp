#include <dlfcn.h>

#include "platform/module.h"

namespace panoravell::platform {
namespace {

int gAnchor;

}  // namespace

void* ModuleHandle() { return &gAnchor; }

std::string ModulePath() {
  Dl_info info{};
  if (dladdr(&gAnchor, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

}  // namespace panoravell::platform
