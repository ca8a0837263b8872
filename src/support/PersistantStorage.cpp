#include "support/PersistantStorage.h"

#include <cstring>

#include "platform/settings.h"
#include "support/BuildRecord.h"

PANORAVELL_BUILD_RECORD(PersistantStorage);

namespace panoravell {
namespace {

using platform::SettingsRoot;

constexpr std::size_t kBufferBytes = 1024;
char gBuffer[kBufferBytes];

/// Ordinary users cannot write the machine-wide store, so every value is also
/// kept per user and the per-user one wins; values an installer put in the
/// machine-wide store are still found.
long Read(const char* subkey, const char* name) {
  const long stored =
      platform::ReadSettingValue(SettingsRoot::User, subkey, name, gBuffer, kBufferBytes);
  if (stored >= 0) return stored;
  return platform::ReadSettingValue(SettingsRoot::Machine, subkey, name, gBuffer, kBufferBytes);
}

}  // namespace

const char* ReadSettingString(const char* subkey, const char* name) noexcept {
  const long stored = Read(subkey, name);
  if (stored < 0) return nullptr;
  // The stored type is not examined. Whatever was read is handed out as a
  // terminated text; bytes that cannot be one (no room for a zero) are missing.
  const auto size = static_cast<std::size_t>(stored);
  if (size < kBufferBytes) {
    gBuffer[size] = 0;
  } else if (gBuffer[kBufferBytes - 1] != 0) {
    return nullptr;
  }
  return gBuffer;
}

bool ReadSettingInt(const char* subkey, const char* name, std::int32_t& out) noexcept {
  const long stored = Read(subkey, name);
  if (stored < 0) return false;
  // The first four bytes of whatever is stored, little-endian: a text reads
  // through its characters. A value shorter than four bytes reads as if
  // padded with zeros rather than with what an earlier read left behind.
  const auto size = static_cast<std::size_t>(stored);
  if (size < 4) std::memset(gBuffer + size, 0, 4 - size);
  const auto* bytes = reinterpret_cast<const unsigned char*>(gBuffer);
  out = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}

void WriteSettingString(const char* subkey, const char* name, const char* text) noexcept {
  platform::WriteSettingValue(SettingsRoot::Machine, subkey, name, text);
  platform::WriteSettingValue(SettingsRoot::User, subkey, name, text);
}

void WriteSettingInt(const char* subkey, const char* name, std::int32_t value) noexcept {
  platform::WriteSettingValue(SettingsRoot::Machine, subkey, name, value);
  platform::WriteSettingValue(SettingsRoot::User, subkey, name, value);
}

}  // namespace panoravell
