// A .clap library as the VST 2.x module the render tool and the plug-in level
// tests drive (ClapHost.cpp), so that whatever they check applies to both
// formats. Builds without CLAP's headers name such a file and load nothing.
#pragma once

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "host/PluginLoader.h"

namespace panoravell::host {

/// True for a path whose file name ends in ".clap", whatever the case.
inline bool IsClapPath(const std::string& path) {
  constexpr std::string_view kSuffix = ".clap";
  if (path.size() < kSuffix.size()) return false;
  return std::equal(
      kSuffix.begin(), kSuffix.end(), path.end() - kSuffix.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

/// The library's first plug-in as a VST 2.x module. Each effect is one CLAP
/// instance: parameters other than the one named "Program" are the effect's
/// parameters as 0..1 values, mapped linearly onto their plain range; that
/// "Program" parameter gives the programs, named by its value texts; display
/// texts are the plug-in's value texts; chunks are its state. Changes made
/// while the effect is switched on reach the plug-in as events at the start
/// of the next block, otherwise at once through a flush.
std::unique_ptr<PluginModule> LoadClapModule(const std::string& path, std::string& error);

}  // namespace panoravell::host
