// The settings store as each platform keeps it: raw values under a key path,
// in a machine-wide and a per-user root. Policy (which root is read first,
// where writes go, the read buffer) lives in support/PersistantStorage.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace panoravell::platform {

enum class SettingsRoot { Machine, User };

/// Reads the raw bytes of value name under SOFTWARE\ + subkey into buffer.
/// Answers the number of bytes stored, or -1 when the key or the value cannot
/// be read or the value does not fit in size bytes. Strings come with their
/// zero byte, integers as four little-endian bytes. Never throws.
long ReadSettingValue(SettingsRoot root, const char* subkey, const char* name, void* buffer,
                      std::size_t size) noexcept;

/// Creates the key when needed and stores the value; failures are silent.
void WriteSettingValue(SettingsRoot root, const char* subkey, const char* name,
                       const char* text) noexcept;
void WriteSettingValue(SettingsRoot root, const char* subkey, const char* name,
                       std::int32_t value) noexcept;

}  // namespace panoravell::platform
