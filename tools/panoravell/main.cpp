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
    return std::cout ? 0 : kExitFailure;
  } catch (const std::exception& error) {
    std::string message = error.what();
    for (char& c : message) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    // Whatever failed on the way out, a signal asked for it: 128 + its number.
    if (const int signal = InterruptSignal(); signal != 0) {
      std::fprintf(stderr, "panoravell: interrupted\n");
      return 128 + signal;
    }
    std::fprintf(stderr, "panoravell: %s\n", message.c_str());
    if (dynamic_cast<const UsageError*>(&error) != nullptr) return kExitUsage;
    return kExitFailure;
  }
}
