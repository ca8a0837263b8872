// The commands, each taking parsed options and writing its report to out.
// Failures are thrown as std::runtime_error (UsageError for misuse,
// Interrupted for Ctrl-C, SIGTERM or SIGHUP) and turned into the one-line
// message by main.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

#include "cli_args.h"

namespace panoravell::tool {

class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

/// Makes SIGINT, SIGTERM and SIGHUP stop a render cleanly (its temporary file
/// removed) instead of killing the process; a second signal kills as usual.
/// A reader that goes away from a FIFO output is reported as a failed write.
void InstallInterruptHandlers();

/// The signal that asked the tool to stop, or 0.
int InterruptSignal();

/// "panoravell: warning: ..." on standard error.
void Warn(const std::string& text);

void RunRender(const Options& options, std::ostream& out);
void RunAnalyze(const Options& options, std::ostream& out);
void RunPlot(const Options& options, std::ostream& out);
void RunInfo(const Options& options, std::ostream& out);
void RunDemo(const Options& options, std::ostream& out);
void RunEditor(const Options& options, std::ostream& out);

/// Renders several files, each in a process of its own (batch.cpp).
void RunBatch(const Options& options, std::ostream& out);

/// Dispatches on options.command; kHelp prints the usage.
void RunCommand(const Options& options, std::ostream& out);

/// The programs the demo renders: the factory ones at the start of the bank.
constexpr int kFactoryPrograms = 9;

}  // namespace panoravell::tool
