// qov-setup-path.exe: the installer's and the uninstaller's hand on the
// PATH, run from their temporary folder. Reads the Path value of the user's
// or the machine's environment whole, whatever its length, with its
// %references% as they are written; adds or removes the folder with
// AddToPath / RemoveFromPath; writes it back with the type it had, and
// tells the running programs that the environment changed.
//
// Usage: qov-setup-path.exe add|remove user|machine FOLDER [--delete-empty]
//   --delete-empty (remove): delete the value when nothing is left in it
//   (the install had created it).
// Exit code: 0 changed; 1 nothing to change; 2 the value created (add) or
// deleted (remove); 3 left as it was, not safely done; 4 wrong usage.
// A program without a window or a console: nothing flashes on the screen.

#include "packaging/windows/setup/PathList.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>

namespace {

enum Exit { kChanged = 0, kUnchanged = 1, kCreatedOrDeleted = 2, kLeft = 3, kUsage = 4 };

constexpr wchar_t kMachineEnvironment[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr wchar_t kValue[] = L"Path";

class Key {
public:
    ~Key()
    {
        if (key_)
            ::RegCloseKey(key_);
    }
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

struct PathValue {
    DWORD type;
    std::u16string text;
};

// The value as it is stored: nothing when it does not exist; `ok` false when
// it cannot be read, or is not text as a PATH is.
std::optional<PathValue> ReadPath(HKEY key, bool& ok)
{
    ok = true;
    std::wstring data(256, L'\0');
    for (;;) {
        DWORD type = 0;
        DWORD bytes = DWORD(data.size() * sizeof(wchar_t));
        const LSTATUS status =
            ::RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
        if (status == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (status == ERROR_MORE_DATA) {
            data.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes % sizeof(wchar_t) != 0) {
            ok = false;
            return std::nullopt;
        }
        data.resize(bytes / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0')
            data.pop_back();
        // A character 0 inside would end the text for every reader but us.
        if (data.find(L'\0') != std::wstring::npos) {
            ok = false;
            return std::nullopt;
        }
        return PathValue{type, std::u16string(data.begin(), data.end())};
    }
}

bool WritePath(HKEY key, DWORD type, const std::u16string& text)
{
    const std::wstring data(text.begin(), text.end());
    return ::RegSetValueExW(key, kValue, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
               DWORD((data.size() + 1) * sizeof(wchar_t)))
        == ERROR_SUCCESS;
}

void TellEnvironmentChanged()
{
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
        SMTO_ABORTIFHUNG, 5000, nullptr);
}

int Edit(bool add, HKEY root, const wchar_t* subKey, const std::u16string& folder, bool deleteEmpty)
{
    Key key;
    const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
    const LSTATUS opened = add
        ? ::RegCreateKeyExW(root, subKey, 0, nullptr, 0, access, nullptr, key.Out(), nullptr)
        : ::RegOpenKeyExW(root, subKey, 0, access, key.Out());
    if (!add && opened == ERROR_FILE_NOT_FOUND)
        return kUnchanged;
    if (opened != ERROR_SUCCESS)
        return kLeft;
    bool ok = false;
    const std::optional<PathValue> value = ReadPath(key.Get(), ok);
    if (!ok)
        return kLeft;
    if (!value && !add)
        return kUnchanged;

    const qov::PathEditResult result =
        add ? qov::AddToPath(value ? value->text : std::u16string(), folder) : qov::RemoveFromPath(value->text, folder);
    if (result.edit == qov::PathEdit::Refused)
        return kLeft;
    if (result.edit == qov::PathEdit::Unchanged)
        return kUnchanged;
    int exit = kChanged;
    if (!add && deleteEmpty && result.path.empty()) {
        if (::RegDeleteValueW(key.Get(), kValue) != ERROR_SUCCESS)
            return kLeft;
        exit = kCreatedOrDeleted;
    } else {
        // A new value expands its references, as Windows' own PATH does.
        if (!WritePath(key.Get(), value ? value->type : REG_EXPAND_SZ, result.path))
            return kLeft;
        if (!value)
            exit = kCreatedOrDeleted;
    }
    TellEnvironmentChanged();
    return exit;
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args)
        return kUsage;
    const std::wstring action = count > 1 ? args[1] : L"";
    const std::wstring scope = count > 2 ? args[2] : L"";
    const std::wstring folder = count > 3 ? args[3] : L"";
    const std::wstring option = count > 4 ? args[4] : L"";
    const bool add = action == L"add";
    const bool machine = scope == L"machine";
    const bool deleteEmpty = option == L"--delete-empty";
    const bool known = (add || action == L"remove") && (machine || scope == L"user") && !folder.empty()
        && (count == 4 || (count == 5 && deleteEmpty && !add));
    ::LocalFree(args);
    if (!known)
        return kUsage;
    return Edit(add, machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, machine ? kMachineEnvironment : L"Environment",
        std::u16string(folder.begin(), folder.end()), deleteEmpty);
}
