// The few values that outlive a run of the host: where the last exception
// report went and when the editor last showed its news prompt.
#pragma once

#include <cstdint>

namespace panoravell {

/// The key every value of this product lives under.
inline constexpr char CompanyKey[] = "Vorel Audio";

/// The value's text, in a buffer shared by the whole process that stays valid
/// until the next read; null when the value cannot be read or, zero byte
/// included, is longer than 1024 bytes. Not for two threads at once.
const char* ReadSettingString(const char* subkey, const char* name) noexcept;

/// True with out set to the value; false with out as the caller left it.
bool ReadSettingInt(const char* subkey, const char* name, std::int32_t& out) noexcept;

/// Failures are silent: callers keep working with their own defaults.
void WriteSettingString(const char* subkey, const char* name, const char* text) noexcept;
void WriteSettingInt(const char* subkey, const char* name, std::int32_t value) noexcept;

}  // namespace panoravell
