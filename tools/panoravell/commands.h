// The four commands, each taking parsed options and writing its report to
// out. Failures are thrown as std::runtime_error (UsageError for misuse,
// Interrupted for Ctrl-C) and turned into the one-line message by main.
#pragma once

#include <ostream>
#include <stdexcept>

#include "cli_args.h"

namespace panoravell::tool {

class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

/// Makes SIGINT and SIGTERM stop a render cleanly (its temporary file
/// removed) instead of killing the process; a second signal kills as usual.
void InstallInterruptHandlers();

void RunRender(const Options& options, std::ostream& out);
void RunInfo(const Options& options, std::ostream& out);
void RunDemo(const Options& options, std::ostream& out);
void RunEditor(const Options& options, std::ostream& out);

/// Dispatches on options.command; kHelp prints the usage.
void RunCommand(const Options& options, std::ostream& out);

/// The programs the demo renders: the factory ones at the start of the bank.
constexpr int kFactoryPrograms = 9;

}  // namespace panoravell::tool
