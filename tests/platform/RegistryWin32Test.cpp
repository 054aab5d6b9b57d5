// The registry view on the real registry, and GetKeyValue's rules for each value type.
#include "platform/KeyValue.h"
#include "platform/Registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace registry = platform::registry;
using registry::GetKeyValue;
using registry::kCurrentUser;

namespace {

const wchar_t kTestKey[] = L"Software\\PellmoraTest";

class RegistryView : public ::testing::Test {
  protected:
    void SetUp() override {
        TearDown();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }

    static void set(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kTestKey, name, type, data, bytes),
                  ERROR_SUCCESS);
    }
    // With its terminating NUL, as programs store strings.
    static void setText(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
        set(name, type, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
    }
};

TEST_F(RegistryView, GetKeyValueReadsEachTypeAsItsOwnRuleSays) {
    setText(L"Text", L"C:\\Program Files\\tool.exe");
    set(L"NoNul", REG_SZ, L"ABC", 3 * sizeof(wchar_t));
    setText(L"Unicode", L"C:\\Prüfung ✓");
    const DWORD one = 1, mixed = 0x01020304;
    set(L"One", REG_DWORD, &one, sizeof one);
    set(L"Mixed", REG_DWORD, &mixed, sizeof mixed);
    const BYTE bytes[] = {1, 2};
    set(L"Bytes", REG_BINARY, bytes, sizeof bytes);
    setText(L"Expand", L"%SystemRoot%", REG_EXPAND_SZ);

    const struct {
        const char* value;
        const char* before;
        const char* after;
    } cases[] = {
        {"Text", "", "C:\\Program Files\\tool.exe"},  // the terminating NUL is dropped
        {"text", "x", "C:\\Program Files\\tool.exe"}, // names without letter case
        {"NoNul", "", "ABC"},                         // stored without NUL: all characters kept
        {"Unicode", "", "C:\\Prüfung ✓"},             // UTF-16 in the registry, UTF-8 here
        // A double word: its last byte is 0 and dropped like a NUL, the rest read from the
        // last byte to the first, each in hex without a leading zero, then as a number.
        {"One", "", "1"},
        {"Mixed", "", "4660"},
        {"One", "1", "4097"}, // appended to what the variable held
        {"Bytes", "kept", "kept"},
        {"Expand", "kept", "kept"}, // any other type leaves the variable alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string value = c.before;
        EXPECT_TRUE(GetKeyValue(kCurrentUser, "software\\PELLMORATEST", c.value, value));
        EXPECT_EQ(value, c.after);
    }
}

TEST_F(RegistryView, GetKeyValueFailsOnMissingKeyMissingValueAndOversizedValue) {
    setText(L"Fits", std::wstring(1023, L'a'));
    setText(L"TooBig", std::wstring(1024, L'b'));
    // 341 three-byte characters and the NUL: 1024 bytes in UTF-8, though 684 in UTF-16.
    setText(L"WideFits", std::wstring(341, L'✓'));
    setText(L"WideTooBig", std::wstring(342, L'✓'));

    std::string value = "old";
    EXPECT_TRUE(GetKeyValue(kCurrentUser, "Software\\PellmoraTest", "Fits", value));
    EXPECT_EQ(value, std::string(1023, 'a'));
    EXPECT_TRUE(GetKeyValue(kCurrentUser, "Software\\PellmoraTest", "WideFits", value));
    EXPECT_EQ(value.size(), 1023u);

    const struct {
        registry::Key root;
        const char* key;
        const char* value;
    } failures[] = {
        {kCurrentUser, "Software\\PellmoraMissing", "Fits"},
        {kCurrentUser, "Software\\PellmoraTest", "Missing"},
        {kCurrentUser, "Software\\PellmoraTest", "TooBig"},
        {kCurrentUser, "Software\\PellmoraTest", "WideTooBig"},
        {registry::kLocalMachine, "Software\\PellmoraTest", "Fits"},
        {0x12345678u, "Software\\PellmoraTest", "Fits"}, // not a root
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(std::string(f.key) + " " + f.value);
        value = "old";
        EXPECT_FALSE(GetKeyValue(f.root, f.key, f.value, value));
        EXPECT_EQ(value, "");
    }
}

TEST_F(RegistryView, AValueOfNoBytesIsAnError) {
    set(L"Empty", REG_SZ, nullptr, 0);
    std::string value = "old";
    EXPECT_THROW(GetKeyValue(kCurrentUser, "Software\\PellmoraTest", "Empty", value),
                 registry::EmptyValue);
    EXPECT_EQ(value, "old");
}

TEST_F(RegistryView, QueryTellsTheSizeAndRefusesASmallBuffer) {
    setText(L"Text", L"abc✓");
    registry::Key key = 0;
    ASSERT_EQ(registry::OpenKey(kCurrentUser, "Software\\PellmoraTest", 0, 0x2003F, &key),
              registry::kSuccess);
    std::uint32_t type = 0, size = 0;
    EXPECT_EQ(registry::QueryValue(key, "Text", &type, nullptr, &size), registry::kSuccess);
    EXPECT_EQ(type, registry::kTypeString);
    EXPECT_EQ(size, 7u); // "abc", three bytes for the tick, the NUL

    char small[4] = {};
    size = sizeof small;
    EXPECT_EQ(registry::QueryValue(key, "Text", &type, small, &size), registry::kMoreData);
    EXPECT_EQ(size, 7u);

    EXPECT_EQ(registry::CloseKey(key), registry::kSuccess);
    EXPECT_EQ(registry::CloseKey(key), registry::kInvalidHandle);
    EXPECT_EQ(registry::QueryValue(key, "Text", &type, small, &size), registry::kInvalidHandle);
}

} // namespace
