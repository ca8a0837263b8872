#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Assert.h"
#include "formats/vst2/Stereo.h"
#include "support/PersistantStorage.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace panoravell {
namespace {

/// The guarded section the fault hook fails; none while null.
const char* gFaultContext = nullptr;

void FailTheChosenSection(const char* context) {
  if (gFaultContext != nullptr && std::strcmp(context, gFaultContext) == 0) {
    throw std::runtime_error(context);
  }
}

namespace fs = std::filesystem;

constexpr char kReportName[] = "Vorel exception.txt";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

/// Checks everything but the time values; answers the time line.
std::string CheckReportLayout(const std::string& bytes, const char* context) {
  EXPECT_GE(bytes.size(), 2u);
  if (bytes.size() < 2) return {};
  EXPECT_EQ(bytes.back(), '\0') << "the report ends with one zero byte";
  const std::string ending = std::string("'.\r\n") + '\0';
  EXPECT_EQ(bytes.compare(bytes.size() - ending.size(), ending.size(), ending), 0);
  const std::vector<std::string> lines = SplitLines(bytes.substr(0, bytes.size() - 1));
  // Heading, time, blank, "Build:", one line per module here, blank, context, "".
  const std::vector<std::string> modules = {"PersistantStorage", "RecursiveFilter", "Assert",
                                            "Stereo"};
  EXPECT_EQ(lines.size(), 4 + modules.size() + 3);
  if (lines.size() != 4 + modules.size() + 3) return {};
  EXPECT_EQ(lines[0], "Vorel Audio Exception Information");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Build:");
  const std::regex banner(
      "\t([A-Za-z]+)\\.cpp:\t\tcompiled[0-2][0-9]:[0-5][0-9]:[0-5][0-9] "
      "[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4},\tlast modified "
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] [0-9]{4}");
  for (std::size_t i = 0; i < modules.size(); ++i) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(lines[4 + i], match, banner)) << lines[4 + i];
    EXPECT_EQ(match.size() > 1 ? match[1].str() : "", modules[i]);
  }
  EXPECT_EQ(lines[4 + modules.size()], "");
  EXPECT_EQ(lines[5 + modules.size()], std::string("Exception context '") + context + "'.");
  EXPECT_EQ(lines[6 + modules.size()], "");
  return lines[1];
}

TEST(Report, TimeLineIsPlainDecimal) {
  struct Case {
    platform::LocalTime time;
    const char* line;
  } const cases[] = {
      {{2026, 4, 3, 9, 5, 7}, "Panoravell 3/4/2026 9:5:7"},
      {{2026, 12, 5, 9, 7, 3}, "Panoravell 5/12/2026 9:7:3"},
      {{2005, 12, 31, 23, 59, 0}, "Panoravell 31/12/2005 23:59:0"},
      {{2026, 1, 10, 0, 0, 10}, "Panoravell 10/1/2026 0:0:10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char out[4096];
    const std::size_t length = FormatExceptionReport(out, sizeof out, "A::b", c.time);
    EXPECT_EQ(CheckReportLayout(std::string(out, length), "A::b"), c.line);
  }
}

TEST(Report, TextTooLongForItsBufferStillEndsWithTheZeroByte) {
  char out[40];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(FormatExceptionReport(out, sizeof out, "A::b", {2026, 1, 1, 0, 0, 0}), sizeof out);
  EXPECT_EQ(out[sizeof out - 1], '\0');
}

/// A temporary directory of the process's own, set as the platform's one.
class TempDirectory {
 public:
  explicit TempDirectory(const std::string& label) {
#if defined(_WIN32)
    const auto id = std::to_string(GetCurrentProcessId());
#else
    const auto id = std::to_string(getpid());
#endif
    path_ = (fs::temp_directory_path() / ("panoravell-" + label + "-" + id)).make_preferred();
    fs::remove_all(path_);
    fs::create_directories(path_);
#if defined(_WIN32)
    Set("TMP", path_.string());
    Set("TEMP", path_.string());
#else
    Set("TMPDIR", path_.string());
    Set("XDG_CONFIG_HOME", (path_ / "config").string());
#endif
  }
  ~TempDirectory() {
    for (const auto& [name, value] : saved_) {
#if defined(_WIN32)
      SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
#else
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
#endif
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  const fs::path& path() const { return path_; }
  /// As the report names it: with its trailing separator.
  std::string WithSeparator() const {
    return path_.string() + static_cast<char>(fs::path::preferred_separator);
  }

 private:
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
#if defined(_WIN32)
    SetEnvironmentVariableA(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
  }

  fs::path path_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Report, InitRemovesAnOldDumpFileAndGoesOnWithoutOne) {
  TempDirectory temp("dump");
#if defined(_WIN32)
  const fs::path dump = "C:/Vorel.dmp";
#else
  const fs::path dump = temp.path() / "Vorel.dmp";
#endif
  WriteBytes(dump, "old dump");
  ASSERT_TRUE(fs::exists(dump));
  {
    AStereo effect(nullptr);
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_NE(effect.dsp(), nullptr);
  }
  AStereo effect(nullptr);
  EXPECT_NE(effect.dsp(), nullptr);
}

/// Each scenario needs a process whose report is still armed.
class ReportScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool reported = false;
    if (reported) GTEST_SKIP() << "runs only in a process of its own";
    reported = true;
    temp_ = std::make_unique<TempDirectory>("report");
    SetFaultHook(FailTheChosenSection);
  }
  void TearDown() override {
    SetFaultHook(nullptr);
    gFaultContext = nullptr;
    temp_.reset();
  }

  fs::path ReportPath() const { return temp_->path() / kReportName; }

  void ExpectReport(const char* context) {
    const std::tm before = Now();
    const std::string bytes = ReadBytes(ReportPath());
    const std::string timeLine = CheckReportLayout(bytes, context);
    std::smatch t;
    ASSERT_TRUE(
        std::regex_match(timeLine, t,
                         std::regex("Panoravell ([1-9][0-9]?)/([1-9][0-9]?)/([1-9][0-9]{3}) "
                                    "(0|[1-9][0-9]?):(0|[1-9][0-9]?):(0|[1-9][0-9]?)")))
        << timeLine;
    EXPECT_EQ(std::stoi(t[3]), before.tm_year + 1900);
    EXPECT_EQ(std::stoi(t[2]), before.tm_mon + 1);
    const char* dir = ReadSettingString(CompanyKey, "Exception Dump Dir");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(dir), temp_->WithSeparator());
#if !defined(_WIN32)
    struct stat status {};
    ASSERT_EQ(stat(ReportPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
  }

  static std::tm Now() {
    const std::time_t now = std::time(nullptr);
    return *std::localtime(&now);
  }

  std::unique_ptr<TempDirectory> temp_;
};

struct Block {
  float left[16] = {};
  float right[16] = {};
  float out[2][16] = {};
  float* in[2] = {left, right};
  float* outs[2] = {out[0], out[1]};
  Block() {
    std::fill(std::begin(left), std::end(left), 0.25f);
    std::fill(std::begin(right), std::end(right), -0.25f);
    std::fill(&out[0][0], &out[0][0] + 32, 99.0f);
  }
};

TEST_F(ReportScenario, ProcessingFailure) {
  AStereo effect(nullptr);
  Block block;
  gFaultContext = "AStereo::processReplacing";
  effect.processReplacing(block.in, block.outs, 16);
  ExpectReport("AStereo::processReplacing");

  // Later failures, of any operation or instance, write nothing.
  fs::remove(ReportPath());
  effect.processReplacing(block.in, block.outs, 16);
  gFaultContext = "AStereo::ParameterChanged";
  AStereo other(nullptr);
  other.setParameter(kParamWidth, 0.3f);
  EXPECT_FALSE(fs::exists(ReportPath()));

  // The effect goes on working once the fault is gone.
  gFaultContext = nullptr;
  effect.processReplacing(block.in, block.outs, 16);
  EXPECT_NE(block.out[0][15], 99.0f);
}

TEST_F(ReportScenario, ParameterFailure) {
  AStereo effect(nullptr);
  // A report left by an earlier run is replaced, and made private.
  WriteBytes(ReportPath(), std::string(8192, 'o'));
#if !defined(_WIN32)
  chmod(ReportPath().c_str(), 0644);
#endif
  gFaultContext = "AStereo::ParameterChanged";
  effect.setParameter(kParamResolution, 1.0f);
  ExpectReport("AStereo::ParameterChanged");
  EXPECT_EQ(effect.getParameter(kParamResolution), 1.0f);
}

TEST_F(ReportScenario, InitFailure) {
  gFaultContext = "AStereo::Init";
  AStereo effect(nullptr);
  ExpectReport("AStereo::Init");
  EXPECT_EQ(effect.dsp(), nullptr);
  Block block;
  effect.processReplacing(block.in, block.outs, 16);
  EXPECT_EQ(block.out[0][0], 0.0f);
}

#if !defined(_WIN32)
/// Another user's file, linked at the report's name: it keeps its content
/// and mode, and the report takes the name.
class LinkAtTheReportPath : public ReportScenario {
 protected:
  void SetUp() override {
    ReportScenario::SetUp();
    if (IsSkipped()) return;
    WriteBytes(Target(), "untouched");
    chmod(Target().c_str(), 0644);
  }
  fs::path Target() const { return temp_->path() / "target"; }

  void FailAndExpectTheTargetUntouched() {
    AStereo effect(nullptr);
    gFaultContext = "AStereo::processReplacing";
    Block block;
    effect.processReplacing(block.in, block.outs, 16);
    EXPECT_EQ(ReadBytes(Target()), "untouched");
    struct stat status {};
    ASSERT_EQ(stat(Target().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(status.st_nlink, 1u) << "the link is gone";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ReportPath())));
    ExpectReport("AStereo::processReplacing");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_->path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Vorel exception.txt", "config", "target"}))
        << "no temporary file left";
  }
};

TEST_F(LinkAtTheReportPath, Symbolic) {
  fs::create_symlink(Target(), ReportPath());
  FailAndExpectTheTargetUntouched();
}

TEST_F(LinkAtTheReportPath, Hard) {
  fs::create_hard_link(Target(), ReportPath());
  FailAndExpectTheTargetUntouched();
}
#endif

}  // namespace
}  // namespace panoravell
