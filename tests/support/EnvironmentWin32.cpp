// What Environment.h offers, on Windows.
#include "Environment.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace testsupport {
namespace {

void set(const std::string& name, const std::optional<std::string>& value) {
    // The C runtime's copy of the environment is the one getenv reads.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    set(name_, value);
}

ScopedEnv::~ScopedEnv() {
    set(name_, old_);
}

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
