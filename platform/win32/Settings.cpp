#include "platform/Settings.h"

#include "platform/win32/Win32.h"

#include <windows.h>

namespace qov {
namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\QOV Unpacker";
// A value longer than this is not ours.
constexpr DWORD kMostSettingBytes = 64 << 10;

}  // namespace

std::optional<std::string> ReadSetting(const std::string& name)
{
    const std::wstring valueName = win32::Wide(name);
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, valueName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes)
            != ERROR_SUCCESS
        || bytes > kMostSettingBytes)
        return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = DWORD(value.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, valueName.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    return win32::Narrow(value);
}

void WriteSetting(const std::string& name, const std::string& value)
{
    if (!KeepsAsSetting(name, value))
        return;
    const std::wstring wide = win32::Wide(value);
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, win32::Wide(name).c_str(), REG_SZ, wide.c_str(),
                      DWORD((wide.size() + 1) * sizeof(wchar_t)));
}

}  // namespace qov
