#include "platform/StateFolder.h"

#include "ProductInfo.h"
#include "platform/win32/WideText.h"

#include <windows.h>

namespace platform {

std::string StateFolder() {
    // Read wide: the folder of a user whose name is outside the code page must still work.
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, DWORD(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer))
        return {};
    return win32::Utf8(std::wstring(buffer, length)) + "\\" + product::kName;
}

} // namespace platform
