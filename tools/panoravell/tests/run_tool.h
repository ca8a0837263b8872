// Runs the built tool as a user would, with its output caught in files of a
// scratch directory. Every wait is bounded: a tool that hangs is killed and
// the run reported as timed out.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace panoravell::tool {

struct Result {
  /// The exit status; -1 when the tool did not exit by itself.
  int status = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
};

/// Variables to set (a value) or remove (none) for the tool's run.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Starts the tool; its output goes to scratch/stdout and scratch/stderr.
/// as_user: run it under that user id (for a root test run to meet
/// permissions as everyone else does); tool: a copy of the tool to run.
inline pid_t StartTool(const TempDir& scratch, const std::vector<std::string>& args,
                       const Environment& environment, std::optional<uid_t> as_user = {},
                       const std::string& tool = PANORAVELL_TOOL_PATH) {
  const std::string out_path = scratch / "stdout";
  const std::string err_path = scratch / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (as_user && (setgroups(0, nullptr) != 0 || setgid(*as_user) != 0 || setuid(*as_user) != 0)) {
      _exit(126);
    }
    for (const auto& [name, value] : environment) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

/// Waits for a tool started by StartTool, killing it after limit.
inline Result FinishTool(const TempDir& scratch, pid_t pid,
                         std::chrono::seconds limit = std::chrono::seconds(600)) {
  Result result;
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!result.timed_out && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = Slurp(scratch / "stdout");
  result.err = Slurp(scratch / "stderr");
  return result;
}

inline Result RunTool(const TempDir& scratch, const std::vector<std::string>& args,
                      const Environment& environment) {
  return FinishTool(scratch, StartTool(scratch, args, environment));
}

/// Runs the tool with PANORAVELL_PLUGIN set to env (unset when empty).
inline Result RunTool(const TempDir& scratch, const std::vector<std::string>& args,
                      const std::string& env = "") {
  return RunTool(scratch, args,
                 {{"PANORAVELL_PLUGIN", env.empty() ? std::nullopt : std::optional(env)}});
}

}  // namespace panoravell::tool
