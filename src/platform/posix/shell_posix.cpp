// Opening a web address on Linux: xdg-open, started so that the host notices
// nothing. The host is multithreaded, so everything that may allocate or lock
// (the PATH search, argv, the environment) is done before fork; the children
// only make async-signal-safe calls. The first child starts the opener with
// vfork (no fork handlers of the host run, and a failed exec is seen) and
// exits as soon as the opener has exec'd; the caller reaps it, and the
// orphaned opener belongs to init (or a subreaper) from then on: no zombie
// stays in a host that never reaps its children.
#include "platform/posix/shell_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/shell.h"

extern char** environ;

namespace panoravell::platform {
namespace posix {
namespace {

// The first child's exit statuses.
constexpr int kStarted = 0;
constexpr int kNotStarted = 1;

// When close_range is missing (kernels before 5.9) descriptors are closed one
// by one up to the limit; a limit in the millions would take seconds.
constexpr rlim_t kMostDescriptorsToClose = 1 << 20;

/// Everything the children need, prepared by the caller before fork.
struct Launch {
  char path[PATH_MAX];
  char* argv[3];
  char* const* envp;
  struct sigaction defaultAction;
  sigset_t noSignals;
  int descriptorLimit;
};

bool IsExecutableFile(const char* path) noexcept {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0;
}

// An absolute path is taken as it is. A bare name is looked up in PATH, whose
// relative entries (an empty one means the current directory) are skipped:
// the host's current directory is no place to find programs in, and the
// opener starts in another one.
bool ResolveProgram(const char* program, char (&path)[PATH_MAX]) noexcept {
  const std::size_t nameLength = std::strlen(program);
  if (std::strchr(program, '/') != nullptr) {
    if (program[0] != '/' || nameLength >= sizeof path) return false;
    std::memcpy(path, program, nameLength + 1);
    return IsExecutableFile(path);
  }
  const char* search = std::getenv("PATH");
  if (search == nullptr) search = "/usr/local/bin:/usr/bin:/bin";
  while (*search != '\0') {
    const char* end = std::strchr(search, ':');
    if (end == nullptr) end = search + std::strlen(search);
    const std::size_t directoryLength = static_cast<std::size_t>(end - search);
    if (search[0] == '/' && directoryLength + 1 + nameLength < sizeof path) {
      std::memcpy(path, search, directoryLength);
      path[directoryLength] = '/';
      std::memcpy(path + directoryLength + 1, program, nameLength + 1);
      if (IsExecutableFile(path)) return true;
    }
    search = *end == ':' ? end + 1 : end;
  }
  return false;
}

void CloseDescriptorsFrom3(int limit) noexcept {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  for (int fd = 3; fd < limit; ++fd) close(fd);
}

// The opener, in the vfork child: exec or report why not. Memory is shared
// with the first child until then, which is how the error reaches it.
[[noreturn]] void ExecOpener(const Launch& launch, volatile int& execError) noexcept {
  execve(launch.path, launch.argv, launch.envp);
  execError = errno != 0 ? errno : ENOEXEC;
  _exit(127);
}

// The first child: nothing of the host's survives into the opener. Only
// async-signal-safe calls from here on.
[[noreturn]] void RunFirstChild(const Launch& launch) noexcept {
  // The host's handlers must not run here, and what the host ignores (often
  // SIGPIPE, sometimes SIGCHLD) would stay ignored through exec.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &launch.defaultAction, nullptr);
  }
  sigprocmask(SIG_SETMASK, &launch.noSignals, nullptr);

  // Its own session: a terminal's ^C to the host doesn't close the browser.
  setsid();
  // Nor does the opener keep the host's directory (a mounted drive) busy.
  if (chdir("/") != 0) _exit(kNotStarted);

  const int devNull = open("/dev/null", O_RDWR);
  if (devNull < 0) _exit(kNotStarted);
  for (int fd = 0; fd <= 2; ++fd) {
    if (dup2(devNull, fd) < 0) _exit(kNotStarted);
  }
  CloseDescriptorsFrom3(launch.descriptorLimit);

  volatile int execError = 0;
  const pid_t opener = vfork();
  if (opener == 0) ExecOpener(launch, execError);
  if (opener < 0) _exit(kNotStarted);
  if (execError != 0) {
    waitpid(opener, nullptr, 0);
    _exit(kNotStarted);
  }
  _exit(kStarted);
}

}  // namespace

bool OpenWebAddressWith(const char* program, const char* address) noexcept {
  if (program == nullptr || program[0] == '\0') return false;
  if (address == nullptr || address[0] == '\0' || address[0] == '-') return false;

  Launch launch{};
  if (!ResolveProgram(program, launch.path)) return false;
  launch.argv[0] = const_cast<char*>(program);
  launch.argv[1] = const_cast<char*>(address);
  launch.argv[2] = nullptr;
  launch.envp = environ;
  launch.defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&launch.defaultAction.sa_mask);
  sigemptyset(&launch.noSignals);
  rlimit descriptors{};
  launch.descriptorLimit =
      getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < kMostDescriptorsToClose
          ? static_cast<int>(descriptors.rlim_cur)
          : static_cast<int>(kMostDescriptorsToClose);

  // No signal may reach the first child before it has reset the host's
  // handlers; this thread's mask is restored right after fork.
  sigset_t all;
  sigset_t callers;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &callers);
  const pid_t child = fork();
  if (child == 0) RunFirstChild(launch);
  pthread_sigmask(SIG_SETMASK, &callers, nullptr);
  if (child < 0) return false;

  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(child, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  // A host that ignores SIGCHLD, or reaps every child itself, leaves no
  // status to read; the child ran all the same.
  if (reaped < 0) return errno == ECHILD;
  return WIFEXITED(status) && WEXITSTATUS(status) == kStarted;
}

}  // namespace posix

bool OpenWebAddress(const char* address) noexcept {
  return posix::OpenWebAddressWith("xdg-open", address);
}

}  // namespace panoravell::platform
