// render --out-dir: one process per file. The effect's noise generator is
// shared by every instance in a process, so files rendered side by side in
// one process would each come out differently from a render of that file
// alone; separate processes keep every output the same as rendering it alone.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_format.h"
#include "commands.h"

namespace fs = std::filesystem;

namespace panoravell::tool {
namespace {

struct Job {
  std::string input;
  std::string output;
  pid_t pid = -1;
  std::FILE* out = nullptr;
  std::FILE* err = nullptr;
  int status = -1;
  bool done = false;
};

/// The processors this process may run on.
int Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

std::string SelfPath() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find this program's own file: " + error.message());
  return exe.string();
}

std::string Contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  return text;
}

extern "C" void OnChildEnded(int) {}

/// While it lives, the signals that stop the batch and the end of a child
/// are held back and only let in by Wait(): a signal can then never slip in
/// between the check for it and the wait, which would leave the renders
/// running to their end.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before_);
    waiting_ = before_;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigdelset(&waiting_, signal);
    // Ignored by default, SIGCHLD would never end the wait.
    struct sigaction action {};
    action.sa_handler = OnChildEnded;
    action.sa_flags = SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, &child_action_);
  }
  ~HeldSignals() {
    sigaction(SIGCHLD, &child_action_, nullptr);
    sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  /// Sleeps until one of the held signals arrives.
  void Wait() const { sigsuspend(&waiting_); }
  /// The mask the process had before, for the children.
  const sigset_t& Before() const { return before_; }

 private:
  sigset_t before_;
  sigset_t waiting_;
  struct sigaction child_action_ {};
};

pid_t Start(const std::string& self, const std::vector<std::string>& args, Job& job,
            const HeldSignals& held) {
  job.out = std::tmpfile();
  job.err = std::tmpfile();
  if (job.out == nullptr || job.err == nullptr) {
    throw std::runtime_error(std::string("cannot make a temporary file: ") + std::strerror(errno));
  }
  // Each child gets its own two files and none of the others'.
  fcntl(fileno(job.out), F_SETFD, FD_CLOEXEC);
  fcntl(fileno(job.err), F_SETFD, FD_CLOEXEC);
  std::vector<char*> argv{const_cast<char*>(self.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error(std::string("cannot start a render: ") + std::strerror(errno));
  if (pid == 0) {
    // A group of its own: Ctrl-C at the terminal reaches the batch alone,
    // which passes it on once, so that each render stops cleanly.
    setpgid(0, 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) ::signal(signal, SIG_DFL);
    // A batch that dies without passing a signal on (killed, or hung up a
    // second time) takes its renders with it: they stop as on a hang-up,
    // cleaning up. Should it have died already, nobody would send that.
    if (prctl(PR_SET_PDEATHSIG, SIGHUP) != 0 || getppid() != parent) _exit(128 + SIGHUP);
    sigprocmask(SIG_SETMASK, &held.Before(), nullptr);
    dup2(fileno(job.out), STDOUT_FILENO);
    dup2(fileno(job.err), STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

void RunBatch(const Options& options, std::ostream& out) {
  std::error_code error;
  fs::create_directories(options.out_dir, error);
  if (error) throw std::runtime_error("cannot create " + options.out_dir + ": " + error.message());

  std::vector<Job> jobs;
  std::map<std::string, std::string> taken;
  for (const std::string& input : options.files) {
    fs::path name = fs::path(input).filename();
    if (options.format) {
      std::string ext = *options.format;
      if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (!ContainerNamed(ext)) throw UsageError("unknown format '" + *options.format + "'");
      name.replace_extension("." + ext);
    }
    const std::string output = (fs::path(options.out_dir) / name).string();
    if (const auto [it, fresh] = taken.emplace(output, input); !fresh) {
      throw UsageError(input + " and " + it->second + " would both be written to " + output);
    }
    jobs.push_back({input, output});
  }

  const std::string self = SelfPath();
  const int parallel =
      std::min<int>(options.jobs > 0 ? options.jobs : Processors(), static_cast<int>(jobs.size()));
  std::size_t next = 0;
  std::size_t printed = 0;
  int running = 0;
  int forwarded_signal = 0;
  bool first_json = true;
  if (options.json && !options.quiet) out << "[\n";

  auto print_ready = [&] {
    while (printed < jobs.size() && jobs[printed].done) {
      Job& job = jobs[printed++];
      std::string text = Contents(job.out);
      const std::string err = Contents(job.err);
      std::fclose(job.out);
      std::fclose(job.err);
      job.out = job.err = nullptr;
      std::fputs(err.c_str(), stderr);
      if (options.json) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (!text.empty()) {
          out << (first_json ? "" : ",\n") << text;
          first_json = false;
        }
      } else if (!text.empty()) {
        out << (printed > 1 ? "\n" : "") << text;
      }
      out.flush();
    }
  };

  const HeldSignals held;
  while (printed < jobs.size()) {
    if (const int signal = InterruptSignal(); signal != 0 && forwarded_signal == 0) {
      forwarded_signal = signal;
      for (const Job& job : jobs) {
        if (job.pid > 0 && !job.done) kill(job.pid, signal);
      }
    }
    while (forwarded_signal == 0 && running < parallel && next < jobs.size()) {
      Job& job = jobs[next++];
      std::vector<std::string> args{"render"};
      args.insert(args.end(), options.forwarded.begin(), options.forwarded.end());
      args.insert(args.end(), {"--", job.input, job.output});
      job.pid = Start(self, args, job, held);
      ++running;
    }
    if (running == 0) {
      // Interrupted before the rest started: they never ran.
      for (std::size_t i = next; i < jobs.size(); ++i) jobs[i].done = true;
      next = jobs.size();
      print_ready();
      break;
    }
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid == 0) {
      held.Wait();
      continue;
    }
    if (pid < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    for (Job& job : jobs) {
      if (job.pid != pid) continue;
      job.done = true;
      job.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      --running;
    }
    print_ready();
  }
  if (options.json && !options.quiet) out << "\n]\n";
  if (InterruptSignal() != 0) throw Interrupted();

  int failed = 0;
  for (const Job& job : jobs) failed += job.status != 0;
  if (failed > 0) {
    throw std::runtime_error(std::to_string(failed) + " of " + std::to_string(jobs.size()) +
                             " files failed");
  }
}

}  // namespace panoravell::tool
