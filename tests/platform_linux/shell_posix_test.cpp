// Opening web addresses on Linux, with a shell script of the test's own in
// xdg-open's place: it records its arguments and process id into a temporary
// directory. What the opener inherits is looked at in /proc, with this test
// program started as the opener.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/shell_posix.h"
#include "platform/shell.h"

namespace panoravell::platform {
namespace {

using posix::OpenWebAddressWith;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The processes whose parent is this one, zombies included.
std::vector<pid_t> ChildrenOfThisProcess() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile("/proc/" + name + "/stat");
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    if (fields >> state >> parent && parent == getpid()) children.push_back(std::stoi(name));
  }
  closedir(proc);
  return children;
}

// Set, this test program is started as an opener: it records its process id
// in the directory named and waits, as it was started, to be inspected and
// killed. Unlike a shell, it leaves the signal mask as it found it.
constexpr const char* kOpenerDirectory = "PANORAVELL_SHELL_TEST_OPENER";

[[maybe_unused]] const bool kRunningAsOpener = [] {
  const char* directory = std::getenv(kOpenerDirectory);
  if (directory == nullptr) return false;
  const std::string pid = std::string(directory) + "/pid";
  std::ofstream(pid + ".part") << getpid();
  std::rename((pid + ".part").c_str(), pid.c_str());
  for (;;) pause();
}();

void ExpectNoChildLeft() {
  errno = 0;
  const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
  EXPECT_TRUE(reaped == 0 || (reaped == -1 && errno == ECHILD)) << "reaped " << reaped;
  EXPECT_EQ(ChildrenOfThisProcess(), std::vector<pid_t>{});
}

class ShellPosix : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "panoravell-shell-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    for (pid_t opener : running_) kill(opener, SIGKILL);
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A script that records its argument count, its first argument and then
  // its process id (last, so that the other two are complete once it is
  // there), and ends with tail.
  std::string WriteOpener(const std::string& tail = "", const std::string& name = "fake-open") {
    return WriteScript(name, "#!/bin/sh\nd='" + dir_ +
                                 "'\n"
                                 "printf '%s' \"$#\" > \"$d/count\"\n"
                                 "printf '%s' \"$1\" > \"$d/first\"\n"
                                 "echo $$ > \"$d/pid.part\" && mv \"$d/pid.part\" \"$d/pid\"\n" +
                                 tail + "\n");
  }

  std::string WriteScript(const std::string& name, const std::string& text, mode_t mode = 0755) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
  }

  void ForgetRun() {
    for (const char* name : {"count", "first", "pid"}) std::filesystem::remove(Path(name));
  }

  // The opener's process id once it has recorded its arguments; 0 when it
  // hasn't within two seconds.
  pid_t WaitForOpener() {
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < end) {
      const std::string pid = ReadFile(Path("pid"));
      if (!pid.empty()) return static_cast<pid_t>(std::stoi(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }

  std::string dir_;
  /// Openers left running, which TearDown ends.
  std::vector<pid_t> running_;
};

TEST_F(ShellPosix, PassesTheAddressAsExactlyOneArgument) {
  const std::string program = WriteOpener();
  const std::string ran = Path("ran");
  const std::string addresses[] = {
      "https://example.com/",
      "https://example.com/two words and  a\ttab",
      "https://example.com/?q=\"double\"&r='single'\\",
      "https://example.com/;touch " + ran + ";",
      "https://example.com/$(touch " + ran + ")",
      "https://example.com/`touch " + ran + "`",
      "https://example.com/|touch " + ran + " && touch " + ran + " >" + ran,
      "https://example.com/*?[a]~ ${HOME} %s %% \\n",
      "https://example.com/line\nbreak",
      "https://example.com/caf\xc3\xa9",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    ForgetRun();
    EXPECT_TRUE(OpenWebAddressWith(program.c_str(), address.c_str()));
    ASSERT_NE(WaitForOpener(), 0);
    EXPECT_EQ(ReadFile(Path("count")), "1");
    EXPECT_EQ(ReadFile(Path("first")), address);
  }
  EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST_F(ShellPosix, FindsBareNamesInPathButNeverInTheCurrentDirectory) {
  WriteOpener("", "panoravell-fake-open");
  const char* saved = std::getenv("PATH");
  const std::string original = saved != nullptr ? saved : "/usr/bin:/bin";
  const std::filesystem::path workingDirectory = std::filesystem::current_path();

  setenv("PATH", ("/nonexistent:" + dir_ + ":" + original).c_str(), 1);
  EXPECT_TRUE(OpenWebAddressWith("panoravell-fake-open", "https://example.com/"));
  EXPECT_NE(WaitForOpener(), 0);
  EXPECT_EQ(ReadFile(Path("first")), "https://example.com/");

  // An empty entry or "." would mean the host's current directory.
  std::filesystem::current_path(dir_);
  for (const std::string& path :
       {std::string("::").append(original), std::string(".:").append(original)}) {
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(OpenWebAddressWith("panoravell-fake-open", "https://example.com/")) << path;
  }
  EXPECT_FALSE(OpenWebAddressWith("./panoravell-fake-open", "https://example.com/"));
  std::filesystem::current_path(workingDirectory);
  setenv("PATH", original.c_str(), 1);
}

TEST_F(ShellPosix, OpenerStartsWithNothingOfTheHostsButItsEnvironment) {
  // Descriptors open without close-on-exec, one of them far up; a signal
  // ignored and one blocked, as hosts do.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int file = open(Path("canary").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(file, 0);
  const int high = dup2(file, 900);
  ASSERT_EQ(high, 900);
  struct sigaction ignore {};
  struct sigaction savedPipe {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &savedPipe);
  sigset_t usr1;
  sigset_t savedMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &savedMask);
  setenv(kOpenerDirectory, dir_.c_str(), 1);

  // This test program as the opener: a shell would clear the signal mask.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const bool started = OpenWebAddressWith(self.c_str(), "https://example.com/");

  sigaction(SIGPIPE, &savedPipe, nullptr);
  sigprocmask(SIG_SETMASK, &savedMask, nullptr);
  unsetenv(kOpenerDirectory);
  for (int fd : {pipeEnds[0], pipeEnds[1], file, high}) close(fd);

  ASSERT_TRUE(started);
  const pid_t opener = WaitForOpener();
  ASSERT_NE(opener, 0);
  running_.push_back(opener);
  const std::string proc = "/proc/" + std::to_string(opener);

  std::set<std::string> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
    const std::string fd = entry.path().filename();
    descriptors.insert(fd);
    EXPECT_EQ(std::filesystem::read_symlink(entry.path()), "/dev/null") << "descriptor " << fd;
  }
  EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"}));

  const std::string status = ReadFile(proc + "/status");
  EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_NE(status.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_NE(getsid(opener), getsid(0));
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd"), "/");
}

TEST_F(ShellPosix, ReturnsAtOnceAndLeavesNoChildBehind) {
  const std::string program = WriteOpener("exec sleep 10");
  const auto start = Clock::now();
  EXPECT_TRUE(OpenWebAddressWith(program.c_str(), "https://example.com/"));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  ExpectNoChildLeft();
  // The opener is still running, only not as a child of this process.
  const pid_t opener = WaitForOpener();
  ASSERT_NE(opener, 0);
  running_.push_back(opener);
  EXPECT_EQ(kill(opener, 0), 0);
}

TEST_F(ShellPosix, StartsTheOpenerWhenTheHostIgnoresChildren) {
  // The kernel then reaps children itself and waitpid finds none.
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &saved);
  const std::string program = WriteOpener();
  const bool started = OpenWebAddressWith(program.c_str(), "https://example.com/");
  sigaction(SIGCHLD, &saved, nullptr);

  EXPECT_TRUE(started);
  EXPECT_NE(WaitForOpener(), 0);
  ExpectNoChildLeft();
}

TEST_F(ShellPosix, AnswersFalseWhenTheProgramCannotBeStarted) {
  WriteOpener("", "not-executable");
  chmod(Path("not-executable").c_str(), 0644);
  std::filesystem::create_directory(Path("directory"));
  // Executable, so only exec finds out that it cannot run.
  WriteScript("no-interpreter", "#!/nonexistent/panoravell-sh\n");
  WriteScript("not-a-program", std::string("\x7f"
                                           "ELF\x01\x01\x01",
                                           7) +
                                   "garbage");

  const std::string programs[] = {Path("missing"),
                                  "panoravell-no-such-opener",
                                  Path("not-executable"),
                                  Path("directory"),
                                  Path("no-interpreter"),
                                  Path("not-a-program"),
                                  ""};
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    EXPECT_FALSE(OpenWebAddressWith(program.c_str(), "https://example.com/"));
    ExpectNoChildLeft();
  }
  EXPECT_FALSE(OpenWebAddressWith(nullptr, "https://example.com/"));
  EXPECT_FALSE(std::filesystem::exists(Path("count")));
}

TEST_F(ShellPosix, RefusesAddressesThatAreEmptyOrLookLikeOptions) {
  const std::string program = WriteOpener();
  for (const char* address : {static_cast<const char*>(nullptr), "", "-", "--help", "-x http://"}) {
    SCOPED_TRACE(address != nullptr ? address : "null");
    EXPECT_FALSE(OpenWebAddressWith(program.c_str(), address));
    EXPECT_FALSE(OpenWebAddress(address));
  }
  ExpectNoChildLeft();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(Path("count")));
}

}  // namespace
}  // namespace panoravell::platform
