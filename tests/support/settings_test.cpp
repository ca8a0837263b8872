#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "support/PersistantStorage.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#endif

namespace panoravell {
namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "RMD";

/// Each test gets a key of its own; on Linux also a configuration home of its
/// own, on Windows the test key is removed afterwards.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
#if defined(_WIN32)
    subkey_ = std::string(kTestRoot) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++serial);
#else
    home_ = fs::temp_directory_path() /
            ("panoravell-settings-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(home_);
    fs::create_directories(home_);
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    subkey_ = std::string(kTestRoot) + "\\Store";
#endif
  }

  void TearDown() override {
#if defined(_WIN32)
    RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("SOFTWARE\\") + kTestRoot).c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("SOFTWARE\\") + kTestRoot).c_str());
#else
    fs::remove_all(home_);
#endif
  }

  bool KeyExists() const {
#if defined(_WIN32)
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\" + subkey_).c_str(), 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
#else
    return fs::is_regular_file(StoreDirectory() / "settings");
#endif
  }

  /// Bytes the store holds for name, as the platform reports them.
  long StoredSize(const char* name) const {
#if defined(_WIN32)
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\" + subkey_).c_str(), 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
      return -1;
    }
    DWORD size = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? static_cast<long>(size) : -1;
#else
    std::vector<char> buffer(4096);
    return platform::ReadSettingValue(platform::SettingsRoot::User, subkey_.c_str(), name,
                                      buffer.data(), buffer.size());
#endif
  }

#if !defined(_WIN32)
  fs::path StoreDirectory() const { return home_ / kTestRoot / "Store"; }
  fs::path home_;
#endif
  static constexpr char kTestRoot[] = "Vorel Audio Test";
  std::string subkey_;
};

TEST_F(SettingsStore, MissingValuesLeaveTheCallersPreset) {
  struct Case {
    const char* what;
    bool keyExists;
  } const cases[] = {{"no key", false}, {"key without the value", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.keyExists) WriteSettingInt(subkey_.c_str(), "Other", 5);
    std::int32_t month = -1;
    EXPECT_FALSE(ReadSettingInt(subkey_.c_str(), kName, month));
    EXPECT_EQ(month, -1);
    EXPECT_EQ(ReadSettingString(subkey_.c_str(), kName), nullptr);
  }
}

TEST_F(SettingsStore, IntegersRoundTrip) {
  const std::int32_t cases[] = {0,
                                1,
                                -1,
                                202612,
                                std::numeric_limits<std::int32_t>::max(),
                                std::numeric_limits<std::int32_t>::min()};
  for (const std::int32_t value : cases) {
    SCOPED_TRACE(value);
    WriteSettingInt(subkey_.c_str(), kName, value);
    std::int32_t read = -1;
    ASSERT_TRUE(ReadSettingInt(subkey_.c_str(), kName, read));
    EXPECT_EQ(read, value);
    EXPECT_EQ(StoredSize(kName), 4);
  }
}

TEST_F(SettingsStore, StringsRoundTripWithTheirZeroByte) {
  const std::string cases[] = {
      "",
      "C:/",
      "/tmp/",
      "name = value",
      "a\nb",
      "\r\n\t\\x41=",
      "\xC3\xBC\x7F\x01",
      std::string(1023, 'x'),
  };
  const char* const names[] = {kName, "Exception Dump Dir", "odd = name\n\\x"};
  for (const char* name : names) {
    for (const std::string& text : cases) {
      SCOPED_TRACE(testing::Message() << "name '" << name << "', " << text.size() << " bytes");
      WriteSettingString(subkey_.c_str(), name, text.c_str());
      const char* read = ReadSettingString(subkey_.c_str(), name);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(std::string(read), text);
      EXPECT_EQ(StoredSize(name), static_cast<long>(text.size() + 1));
    }
  }
}

TEST_F(SettingsStore, ValueOverTheBufferReadsAsMissing) {
  const std::string text(1024, 'x');  // 1025 bytes with its zero
  WriteSettingString(subkey_.c_str(), kName, text.c_str());
  EXPECT_EQ(StoredSize(kName), 1025);
  EXPECT_EQ(ReadSettingString(subkey_.c_str(), kName), nullptr);
  std::int32_t month = -1;
  EXPECT_FALSE(ReadSettingInt(subkey_.c_str(), kName, month));
  EXPECT_EQ(month, -1);
}

TEST_F(SettingsStore, IntegerReaderTakesTheFirstFourBytesOfAnyValue) {
  struct Case {
    const char* text;
    std::int32_t expected;
  } const cases[] = {{"ABCDE", 0x44434241}, {"abc", 0x00636261}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A longer earlier read must not show through a shorter value.
    WriteSettingString(subkey_.c_str(), "Long", "ZZZZZZZZ");
    ASSERT_NE(ReadSettingString(subkey_.c_str(), "Long"), nullptr);
    WriteSettingString(subkey_.c_str(), kName, c.text);
    std::int32_t read = -1;
    ASSERT_TRUE(ReadSettingInt(subkey_.c_str(), kName, read));
    EXPECT_EQ(read, c.expected);
  }
}

TEST_F(SettingsStore, ValueNamesIgnoreCaseAndOthersSurviveAWrite) {
  WriteSettingInt(subkey_.c_str(), "rmd", 7);
  WriteSettingString(subkey_.c_str(), "Exception Dump Dir", "/tmp/");
  WriteSettingInt(subkey_.c_str(), "RMD", 8);
  std::int32_t read = -1;
  ASSERT_TRUE(ReadSettingInt(subkey_.c_str(), "Rmd", read));
  EXPECT_EQ(read, 8);
  const char* dir = ReadSettingString(subkey_.c_str(), "Exception Dump Dir");
  ASSERT_NE(dir, nullptr);
  EXPECT_STREQ(dir, "/tmp/");
}

TEST_F(SettingsStore, WritingCreatesTheKey) {
  ASSERT_FALSE(KeyExists());
  WriteSettingString(subkey_.c_str(), kName, "x");
  EXPECT_TRUE(KeyExists());
}

#if !defined(_WIN32)

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(SettingsStore, DamagedOrForeignFileReadsAsMissing) {
  std::mt19937 random(12345);
  std::string noise(4096, 0);
  for (char& c : noise) c = static_cast<char>(random());
  const std::string header = "vorel-settings 1\n";
  struct Case {
    const char* what;
    std::string content;
  } const cases[] = {
      {"random bytes", noise},
      {"random bytes after the header", header + noise},
      {"foreign file", "[Settings]\nRMD=5\n"},
      {"cut-off line", header + "i RMD=12"},
      {"cut-off header", "vorel-set"},
      {"huge line", header + "i RMD=" + std::string(3 << 20, '1') + "\n"},
      {"integer out of range", header + "i RMD=2147483648\n"},
      {"integer with junk", header + "i RMD=12x\n"},
      {"broken escape", header + "s RMD=\\x4\n"},
      {"raw control byte", header + "s RMD=a\tb\n"},
      {"unknown type", header + "d RMD=12\n"},
      {"no separator", header + "i RMD\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(StoreDirectory());
    WriteFile(StoreDirectory() / "settings", c.content);
    std::int32_t month = -1;
    EXPECT_FALSE(ReadSettingInt(subkey_.c_str(), kName, month));
    EXPECT_EQ(month, -1);
    EXPECT_EQ(ReadSettingString(subkey_.c_str(), kName), nullptr);
    // The next write replaces what could not be read.
    WriteSettingInt(subkey_.c_str(), kName, 3);
    EXPECT_TRUE(ReadSettingInt(subkey_.c_str(), kName, month));
    EXPECT_EQ(month, 3);
  }
}

TEST_F(SettingsStore, DamagedLineCostsOnlyItsOwnValue) {
  fs::create_directories(StoreDirectory());
  WriteFile(StoreDirectory() / "settings", "vorel-settings 1\ni Other=1x\ni RMD=9\n");
  std::int32_t month = -1;
  EXPECT_TRUE(ReadSettingInt(subkey_.c_str(), kName, month));
  EXPECT_EQ(month, 9);
  EXPECT_FALSE(ReadSettingInt(subkey_.c_str(), "Other", month));
}

TEST_F(SettingsStore, WriteReplacesTheFileInOneStepAndPrivately) {
  fs::create_directories(StoreDirectory());
  const fs::path file = StoreDirectory() / "settings";
  WriteFile(file, "vorel-settings 1\ni Other=1\n");
  chmod(file.c_str(), 0644);
  struct stat old {};
  ASSERT_EQ(stat(file.c_str(), &old), 0);

  WriteSettingString(subkey_.c_str(), kName, "value");

  struct stat now {};
  ASSERT_EQ(stat(file.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino) << "rewritten in place";
  EXPECT_EQ(now.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(StoreDirectory())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings"});
  std::int32_t other = -1;
  EXPECT_TRUE(ReadSettingInt(subkey_.c_str(), "Other", other));
  EXPECT_EQ(other, 1);
}

TEST_F(SettingsStore, SubkeyCannotLeaveTheConfigurationHome) {
  const char* const subkeys[] = {"..", "Vorel Audio\\..\\..", "a/b", "", "Vorel Audio\\\\x"};
  for (const char* subkey : subkeys) {
    SCOPED_TRACE(subkey);
    WriteSettingInt(subkey, kName, 1);
    std::int32_t month = -1;
    EXPECT_FALSE(ReadSettingInt(subkey, kName, month));
  }
  EXPECT_TRUE(fs::is_empty(home_));
}

#endif

}  // namespace
}  // namespace panoravell
