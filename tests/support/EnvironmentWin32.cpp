// What Environment.h offers on Windows, but for ScopedEnv (ScopedEnv.cpp).
#include "Environment.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

int OpenDescriptorCount() {
    // Handle values are multiples of 4 from 4 up, and a test program holds few; Wine answers
    // GetProcessHandleCount with 0, so each value is asked instead.
    int count = 0;
    for (std::uintptr_t value = 4; value < 4 * 4096; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}

void ChangeAttributes(const std::string& path) {
    const std::wstring wide = std::filesystem::path(path).wstring();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
    // Read-only on and off again: a file left read-only could not be removed afterwards.
    EXPECT_TRUE(SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(SetFileAttributesW(wide.c_str(), attributes));
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace testsupport
