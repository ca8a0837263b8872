#include <windows.h>

#include <cstring>

#include "platform/settings.h"

namespace panoravell::platform {
namespace {

HKEY RootKey(SettingsRoot root) {
  return root == SettingsRoot::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

/// "SOFTWARE\" + subkey, no separator of our own; false when it does not fit.
bool KeyPath(const char* subkey, char (&path)[1024]) {
  static constexpr char kSoftware[] = "SOFTWARE\\";
  const std::size_t length = std::strlen(subkey);
  if (sizeof kSoftware + length > sizeof path) return false;
  std::memcpy(path, kSoftware, sizeof kSoftware - 1);
  std::memcpy(path + sizeof kSoftware - 1, subkey, length + 1);
  return true;
}

void SetValue(SettingsRoot root, const char* subkey, const char* name, DWORD type, const void* data,
              DWORD size) {
  char path[1024];
  if (subkey == nullptr || !KeyPath(subkey, path)) return;
  char emptyClass[] = "";
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(RootKey(root), path, 0, emptyClass, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &key, &disposition) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

}  // namespace

long ReadSettingValue(SettingsRoot root, const char* subkey, const char* name, void* buffer,
                      std::size_t size) noexcept {
  char path[1024];
  if (subkey == nullptr || !KeyPath(subkey, path)) return -1;
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootKey(root), path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return -1;
  DWORD stored = static_cast<DWORD>(size);
  const LONG result =
      RegQueryValueExA(key, name, nullptr, nullptr, static_cast<BYTE*>(buffer), &stored);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || stored > size) return -1;
  return static_cast<long>(stored);
}

void WriteSettingValue(SettingsRoot root, const char* subkey, const char* name,
                       const char* text) noexcept {
  if (text == nullptr) return;
  SetValue(root, subkey, name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}

void WriteSettingValue(SettingsRoot root, const char* subkey, const char* name,
                       std::int32_t value) noexcept {
  // REG_DWORD is little-endian, as every Windows target is.
  SetValue(root, subkey, name, REG_DWORD, &value, sizeof value);
}

}  // namespace panoravell::platform
