#include "platform/SettingsStore.h"

#include "platform/win32/WideText.h"

#include <windows.h>

#include <optional>

namespace platform {
namespace {

// Where programs of this kind have always kept their settings, so an existing
// installation's folders and options carry over.
constexpr wchar_t kSettingsKey[] = L"Software\\VB and VBA Program Settings\\";

// Application and section name registry keys: a backslash would address another key.
bool isKeyName(const std::string& name) {
    return !name.empty() && name.find('\\') == std::string::npos &&
           name.find('\0') == std::string::npos && win32::IsUtf8(name);
}

// A string value ends at its first NUL; a text holding one could not come back whole.
bool isText(const std::string& text) {
    return text.find('\0') == std::string::npos && win32::IsUtf8(text);
}

std::optional<std::wstring> keyPath(const std::string& application, const std::string& section) {
    if (!isKeyName(application) || !isKeyName(section))
        return std::nullopt;
    return kSettingsKey + win32::Wide(application) + L'\\' + win32::Wide(section);
}

} // namespace

bool SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& text) {
    const auto path = keyPath(application, section);
    if (!path || key.empty() || !isText(key) || !isText(text))
        return false;
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring data = win32::Wide(text);
    const LSTATUS status = RegSetValueExW(handle, win32::Wide(key).c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(data.c_str()),
                                          DWORD((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

std::string GetSetting(const std::string& application, const std::string& section,
                       const std::string& key, const std::string& defaultText) {
    const auto path = keyPath(application, section);
    if (!path || key.empty() || !isText(key))
        return defaultText;
    const std::wstring name = win32::Wide(key);
    // The value may grow between asking its size and reading it; ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD bytes = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, path->c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                         nullptr, &bytes) != ERROR_SUCCESS)
            return defaultText;
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = DWORD(data.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, path->c_str(), name.c_str(),
                                            RRF_RT_REG_SZ, nullptr, data.data(), &bytes);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return defaultText;
        data.resize(wcsnlen(data.c_str(), data.size()));
        return win32::Utf8(data);
    }
    return defaultText;
}

} // namespace platform
