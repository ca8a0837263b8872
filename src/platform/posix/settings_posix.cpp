// Per-user settings: the registry layout mapped onto files. Key
// SOFTWARE\<subkey> is the directory $XDG_CONFIG_HOME/<subkey>/ (backslashes
// in the subkey become directory levels) and its values live in the text file
// "settings" there:
//
//   vorel-settings 1
//   s <name>=<text>
//   i <name>=<decimal 32-bit integer>
//
// Every line ends with '\n'. Names and texts keep printable ASCII as it is;
// any other byte, '\\' and '=' are written as \xHH, so an entry is always one
// line and its first '=' ends the name. A file without the first line, or a
// line that breaks these rules, is not ours: what cannot be read is missing.
// Names match without regard to ASCII case, as registry value names do.
//
// There is no machine-wide store on this platform: reads there find nothing
// and writes there do nothing.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace panoravell::platform {
namespace {

constexpr std::string_view kHeader = "vorel-settings 1\n";
constexpr char kFileName[] = "settings";
/// Far beyond what a few values need; a bigger file is not ours.
constexpr std::size_t kMaxFileBytes = 1 << 20;

struct Entry {
  char type;  // 's' or 'i'
  std::string name;
  std::string text;
  std::int32_t number = 0;
};

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); IsAbsolute(xdg)) return xdg;
  if (const char* home = std::getenv("HOME"); IsAbsolute(home)) {
    return std::string(home) + "/.config";
  }
  std::vector<char> scratch(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 &&
      found != nullptr && IsAbsolute(found->pw_dir)) {
    return std::string(found->pw_dir) + "/.config";
  }
  return {};
}

/// The key's directory levels below the configuration home; empty when the
/// subkey cannot name a directory of ours (empty parts, "." or "..", '/').
std::vector<std::string> KeyLevels(const char* subkey) {
  std::vector<std::string> levels;
  std::string_view rest = subkey;
  while (true) {
    const std::size_t cut = rest.find('\\');
    const std::string_view level = rest.substr(0, cut);
    if (level.empty() || level == "." || level == ".." ||
        level.find('/') != std::string_view::npos) {
      return {};
    }
    levels.emplace_back(level);
    if (cut == std::string_view::npos) return levels;
    rest.remove_prefix(cut + 1);
  }
}

std::string KeyDirectory(const char* subkey) {
  if (subkey == nullptr) return {};
  const std::vector<std::string> levels = KeyLevels(subkey);
  std::string directory = ConfigHome();
  if (levels.empty() || directory.empty()) return {};
  for (const std::string& level : levels) directory += "/" + level;
  return directory;
}

void Escape(std::string_view raw, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E && c != '\\' && c != '=') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view field, std::string& out) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte < 0x20 || byte > 0x7E || field[i] == '=') return false;
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (field.size() - i < 4) return false;
    if (field[i + 1] != 'x') return false;
    const int high = HexDigit(field[i + 2]);
    const int low = HexDigit(field[i + 3]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return true;
}

bool ParseLine(std::string_view line, Entry& entry) {
  if (line.size() < 3 || (line[0] != 's' && line[0] != 'i') || line[1] != ' ') return false;
  entry.type = line[0];
  line.remove_prefix(2);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  if (!Unescape(line.substr(0, equals), entry.name)) return false;
  const std::string_view value = line.substr(equals + 1);
  if (entry.type == 's') return Unescape(value, entry.text);
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, entry.number);
  return error == std::errc() && stop == end && !value.empty();
}

/// The entries of a store file; none when it is missing, damaged or foreign.
/// A damaged line costs only its own entry.
std::vector<Entry> Load(const std::string& path) {
  std::vector<Entry> entries;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return entries;
  std::string content;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    char chunk[4096];
    while (content.size() <= kMaxFileBytes) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      content.append(chunk, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  if (content.size() > kMaxFileBytes || content.compare(0, kHeader.size(), kHeader) != 0) {
    return entries;
  }
  std::string_view rest(content);
  rest.remove_prefix(kHeader.size());
  // A last line without its '\n' was cut short and is dropped.
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
       rest.remove_prefix(end + 1)) {
    Entry entry{};
    if (ParseLine(rest.substr(0, end), entry)) entries.push_back(std::move(entry));
  }
  return entries;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool MakeDirectories(const std::string& directory) {
  for (std::size_t cut = 1; cut <= directory.size(); ++cut) {
    if (cut < directory.size() && directory[cut] != '/') continue;
    const std::string level = directory.substr(0, cut);
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat status {};
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool WriteAll(int fd, const std::string& content) {
  const char* bytes = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = write(fd, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

/// Replaces the store file in one step: a crash leaves the old file or the
/// new one, never a mix.
void Store(const std::string& directory, const std::vector<Entry>& entries) {
  std::string content(kHeader);
  for (const Entry& entry : entries) {
    content += entry.type;
    content += ' ';
    Escape(entry.name, content);
    content += '=';
    if (entry.type == 's') {
      Escape(entry.text, content);
    } else {
      content += std::to_string(entry.number);
    }
    content += '\n';
  }
  std::string temporary = directory + "/." + kFileName + ".XXXXXX";
  // mkostemp creates the file with mode 0600.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return;
  const bool written = WriteAll(fd, content) && fsync(fd) == 0;
  if (close(fd) != 0 || !written ||
      rename(temporary.c_str(), (directory + "/" + kFileName).c_str()) != 0) {
    unlink(temporary.c_str());
  }
}

void Write(SettingsRoot root, const char* subkey, const char* name, Entry entry) {
  if (root != SettingsRoot::User || name == nullptr) return;
  const std::string directory = KeyDirectory(subkey);
  if (directory.empty() || !MakeDirectories(directory)) return;
  std::vector<Entry> entries = Load(directory + "/" + kFileName);
  std::erase_if(entries, [&](const Entry& e) { return SameName(e.name, name); });
  entry.name = name;
  entries.push_back(std::move(entry));
  Store(directory, entries);
}

}  // namespace

long ReadSettingValue(SettingsRoot root, const char* subkey, const char* name, void* buffer,
                      std::size_t size) noexcept {
  if (root != SettingsRoot::User || name == nullptr) return -1;
  try {
    const std::string directory = KeyDirectory(subkey);
    if (directory.empty()) return -1;
    const std::vector<Entry> entries = Load(directory + "/" + kFileName);
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      if (!SameName(e->name, name)) continue;
      if (e->type == 'i') {
        const auto bits = static_cast<std::uint32_t>(e->number);
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
            static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
        if (size < sizeof bytes) return -1;
        std::memcpy(buffer, bytes, sizeof bytes);
        return sizeof bytes;
      }
      // Stored as REG_SZ is: the text and its zero byte.
      if (e->text.size() + 1 > size) return -1;
      std::memcpy(buffer, e->text.c_str(), e->text.size() + 1);
      return static_cast<long>(e->text.size() + 1);
    }
  } catch (...) {
  }
  return -1;
}

void WriteSettingValue(SettingsRoot root, const char* subkey, const char* name,
                       const char* text) noexcept {
  if (text == nullptr) return;
  try {
    Write(root, subkey, name, Entry{'s', {}, text});
  } catch (...) {
  }
}

void WriteSettingValue(SettingsRoot root, const char* subkey, const char* name,
                       std::int32_t value) noexcept {
  try {
    Write(root, subkey, name, Entry{'i', {}, {}, value});
  } catch (...) {
  }
}

}  // namespace panoravell::platform
