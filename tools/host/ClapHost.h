// Hosting CLAP plug-ins: a .clap library opened the way a CLAP host opens it,
// its exported entry initialised and its plug-in factory found.
#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <memory>
#include <string>

#include "host/ClapModule.h"

namespace panoravell::host {

/// An opened .clap library; its entry stays initialised while this lives.
class ClapLibrary {
 public:
  /// Null, with a one-line reason in error, when the library cannot be
  /// opened, has no usable clap_entry, or its entry refuses to start.
  static std::unique_ptr<ClapLibrary> Open(const std::string& path, std::string& error);
  ~ClapLibrary();
  ClapLibrary(const ClapLibrary&) = delete;
  ClapLibrary& operator=(const ClapLibrary&) = delete;

  const clap_plugin_entry_t& Entry() const { return *entry_; }
  /// The plug-in factory; null when the library has none.
  const clap_plugin_factory_t* Factory() const;

 private:
  ClapLibrary(void* handle, const clap_plugin_entry_t* entry) : handle_(handle), entry_(entry) {}
  void* handle_;
  const clap_plugin_entry_t* entry_;
};

}  // namespace panoravell::host
