// The library's entry: the one symbol a CLAP host looks for, and the factory
// of the one plug-in this library holds.
#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

#include "formats/clap/ClapPlugin.h"

namespace panoravell::clap {
namespace {

bool EntryInit(const char*) { return true; }
void EntryDeinit() {}

std::uint32_t PluginCount(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* PluginDescriptor(const clap_plugin_factory_t*,
                                                 std::uint32_t index) {
  return index == 0 ? &Descriptor() : nullptr;
}

const clap_plugin_t* FactoryCreate(const clap_plugin_factory_t*, const clap_host_t* host,
                                   const char* id) {
  if (id == nullptr || std::strcmp(id, kPluginId) != 0) return nullptr;
  return CreatePlugin(host);
}

const clap_plugin_factory_t kFactory = {PluginCount, PluginDescriptor, FactoryCreate};

const void* EntryFactory(const char* id) {
  if (id == nullptr || std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) != 0) return nullptr;
  return &kFactory;
}

}  // namespace
}  // namespace panoravell::clap

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT, panoravell::clap::EntryInit, panoravell::clap::EntryDeinit,
    panoravell::clap::EntryFactory};
