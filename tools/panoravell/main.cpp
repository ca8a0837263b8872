// panoravell: renders audio files through the plug-in the way a host would.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli_args.h"
#include "commands.h"

int main(int argc, char** argv) {
  using namespace panoravell::tool;
  try {
    const Options options = ParseArgs(std::vector<std::string>(argv + 1, argv + argc));
    InstallInterruptHandlers();
    RunCommand(options, std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& error) {
    std::string message = error.what();
    for (char& c : message) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(stderr, "panoravell: %s\n", message.c_str());
    if (dynamic_cast<const UsageError*>(&error) != nullptr) return 2;
    if (dynamic_cast<const Interrupted*>(&error) != nullptr) return 130;
    return 1;
  }
}
