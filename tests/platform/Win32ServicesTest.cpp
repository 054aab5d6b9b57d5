// The Windows settings store and start-with-login entry, checked against the registry
// itself.
#include "platform/AutoStart.h"
#include "platform/Program.h"
#include "platform/SettingsStore.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The key under which SaveSetting stores values, one subkey per application and one below it per
// section.
const std::wstring kSettings = L"Software\\VB and VBA Program Settings";
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The parking key, where DisableAutoStart moves the Run entry; the code never creates this key
// itself.
const std::wstring kParking = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run-";

bool keyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A string value as the registry holds it, or nothing when there is none.
std::optional<std::wstring> stringValue(const std::wstring& path, const std::wstring& name) {
    // The buffer holds 2048 bytes, so a longer value fails the call and reads as nothing; that is
    // why the 5000-character text below is checked through GetSetting instead.
    wchar_t data[1024] = {};
    // In and out: the buffer's capacity goes in, and the size actually written comes back.
    DWORD bytes = sizeof data;
    DWORD type = 0;
    // RRF_RT_ANY accepts every type, so a wrong type is reported by the check below rather than
    // reading as a missing value.
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_ANY, &type, data,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // A value of another type is still returned, but it fails the test.
    EXPECT_EQ(type, DWORD(REG_SZ)) << "value " << std::string(name.begin(), name.end());
    // The text stops at the first NUL, and the zeroed buffer ends data that was stored without
    // one.
    return std::wstring(data);
}

void deleteTree(const std::wstring& path) {
    // Results are ignored: a key that is already gone is the state wanted.
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

void makeKey(const std::wstring& path) {
    HKEY key = nullptr;
    // A failed ASSERT returns only from this helper; the test goes on with the failure recorded.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void setString(const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    // The size counts the terminating NUL, as programs store strings.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), REG_SZ, text.c_str(),
                              DWORD((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Each test starts from keys it owns and leaves none behind.
class Registry : public ::testing::Test {
  protected:
    // Clearing first means keys left by an interrupted run cannot change this test's results.
    void SetUp() override { TearDown(); }
    void TearDown() override {
        deleteTree(kSettings + L"\\PellmoraTest");
        deleteTree(kSettings + L"\\pellmora");
        deleteTree(kParking);
        // Only this value is removed, never the Run key, which other programs' entries share.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun.c_str(), L"PellmoraTest");
    }
};

TEST_F(Registry, SettingIsOneStringValueWhereEarlierInstallationsKeptIt) {
    ASSERT_TRUE(platform::SaveSetting("PellmoraTest", "Settings", "txtSource", "C:\\Data"));
    ASSERT_TRUE(platform::SaveSetting("pellmora", "config", "auto", "true"));
    // Application and section become nested keys under kSettings, and the key becomes a REG_SZ
    // value name.
    EXPECT_EQ(stringValue(kSettings + L"\\PellmoraTest\\Settings", L"txtSource"), L"C:\\Data");
    EXPECT_EQ(stringValue(kSettings + L"\\pellmora\\config", L"auto"), L"true");

    // And what an earlier installation left there is read.
    setString(kSettings + L"\\PellmoraTest\\start", L"hide", L"1");
    // The value already stored wins over the default "0".
    EXPECT_EQ(platform::GetSetting("PellmoraTest", "start", "hide", "0"), "1");
}

TEST_F(Registry, NamesAreOneEntryWhateverTheirLetterCase) {
    ASSERT_TRUE(platform::SaveSetting("PellmoraTest", "start", "autoBoot", "1"));
    // Registry names ignore letter case, so every spelling finds the same value.
    EXPECT_EQ(platform::GetSetting("pellmoratest", "START", "autoboot", "0"), "1");
    // Saving under another spelling overwrites the value rather than adding a second one.
    ASSERT_TRUE(platform::SaveSetting("PELLMORATEST", "Start", "AUTOBOOT", "2"));
    EXPECT_EQ(platform::GetSetting("PellmoraTest", "start", "autoBoot", "0"), "2");
}

TEST_F(Registry, TextsComeBackExactly) {
    // These cover an empty text, edge spaces, separators, control characters, non-ASCII text (the
    // emoji is a surrogate pair in UTF-16) and a text longer than stringValue's buffer.
    const std::string texts[] = {
        "",
        "  leading and trailing  ",
        "C:\\path\\with, commas;and=equals",
        "two\r\nlines\tand a tab",
        "ünïcödé ✓ 日本 😀",
        std::string(5000, 'x'),
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::string key = "key" + std::to_string(i);
        ASSERT_TRUE(platform::SaveSetting("PellmoraTest", "Settings", key, texts[i])) << i;
        // A non-empty default shows that a stored empty text is not taken for a missing one.
        EXPECT_EQ(platform::GetSetting("PellmoraTest", "Settings", key, "DEFAULT"), texts[i]) << i;
    }
    // One value is missing from an existing key, and the other is missing together with its key.
    EXPECT_EQ(platform::GetSetting("PellmoraTest", "Settings", "missing", "DEFAULT"), "DEFAULT");
    EXPECT_EQ(platform::GetSetting("PellmoraTest", "Nowhere", "missing", ""), "");
}

TEST_F(Registry, UnstorableNamesAndTextsAreRefusedAndChangeNothing) {
    struct Case {
        std::string application, section, key, text;
    };
    const Case cases[] = {
        {"", "Settings", "k", "v"},
        {"PellmoraTest", "", "k", "v"},
        {"PellmoraTest", "Settings", "", "v"},
        {"PellmoraTest\\Settings", "x", "k", "v"}, // would address another key
        {"PellmoraTest", "a\\b", "k", "v"},
        {"PellmoraTest", "Settings", "k", std::string("nul\0inside", 10)},
        {"PellmoraTest", "Settings", "k", "\xff\xfe not UTF-8"},
    };
    // Each refused save must leave reads returning the default.
    for (const Case& c : cases) {
        EXPECT_FALSE(platform::SaveSetting(c.application, c.section, c.key, c.text))
            << c.application << "/" << c.section << "/" << c.key;
        EXPECT_EQ(platform::GetSetting(c.application, c.section, c.key, "DEFAULT"), "DEFAULT");
    }
    // No case created even the application key, so a refusal comes before any key is made.
    EXPECT_FALSE(keyExists(kSettings + L"\\PellmoraTest"));
}

TEST_F(Registry, ValueOfAnotherTypeReadsAsTheDefault) {
    const DWORD number = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (kSettings + L"\\PellmoraTest\\start").c_str(),
                              L"hide", REG_DWORD, &number, sizeof number),
              ERROR_SUCCESS);
    // A DWORD 1 under that name reads as the default "0", not as "1".
    EXPECT_EQ(platform::GetSetting("PellmoraTest", "start", "hide", "0"), "0");
    // Saving replaces it with a string.
    ASSERT_TRUE(platform::SaveSetting("PellmoraTest", "start", "hide", "1"));
    // stringValue also checks that the type became REG_SZ.
    EXPECT_EQ(stringValue(kSettings + L"\\PellmoraTest\\start", L"hide"), L"1");
}

TEST_F(Registry, StartWithWindowsMovesBetweenRunAndParkingKey) {
    // The parking key is made here because the code under test never creates it.
    makeKey(kParking);
    const std::string path = "C:\\Program Files\\Pellmora Test\\PellmoraTest.exe";
    const std::wstring quoted = L"\"C:\\Program Files\\Pellmora Test\\PellmoraTest.exe\"";

    platform::EnableAutoStart("C:\\old\\PellmoraTest.exe", "PellmoraTest");
    // The second Enable replaces the first path rather than adding a second entry.
    platform::EnableAutoStart(path, "PellmoraTest");
    // The path holds spaces, so it is stored in quotes as one command line.
    EXPECT_EQ(stringValue(kRun, L"PellmoraTest"), quoted);
    EXPECT_EQ(stringValue(kParking, L"PellmoraTest"), std::nullopt);

    platform::DisableAutoStart(path, "PellmoraTest");
    EXPECT_EQ(stringValue(kRun, L"PellmoraTest"), std::nullopt);
    // Disabling moves the same quoted text from Run into the parking key.
    EXPECT_EQ(stringValue(kParking, L"PellmoraTest"), quoted);

    // Enabling again moves the entry back and removes the parked copy.
    platform::EnableAutoStart(path, "PellmoraTest");
    EXPECT_EQ(stringValue(kRun, L"PellmoraTest"), quoted);
    EXPECT_EQ(stringValue(kParking, L"PellmoraTest"), std::nullopt);
}

TEST_F(Registry, ParkingKeyIsNeverCreated) {
    platform::EnableAutoStart("C:\\p\\PellmoraTest.exe", "PellmoraTest");
    platform::DisableAutoStart("C:\\p\\PellmoraTest.exe", "PellmoraTest");
    EXPECT_EQ(stringValue(kRun, L"PellmoraTest"), std::nullopt);
    // Without a parking key, Disable only removes the Run value and creates nothing.
    EXPECT_FALSE(keyExists(kParking));
}

TEST_F(Registry, EntryThatCannotBeWrittenKeepsTheParkedOne) {
    makeKey(kParking);
    setString(kParking, L"PellmoraTest", L"\"C:\\p\\PellmoraTest.exe\"");
    // A path with a quote cannot be written as one quoted command line.
    platform::EnableAutoStart("C:\\p\"\\PellmoraTest.exe", "PellmoraTest");
    // The refused path writes nothing to Run and leaves the parked entry as it was.
    EXPECT_EQ(stringValue(kRun, L"PellmoraTest"), std::nullopt);
    EXPECT_EQ(stringValue(kParking, L"PellmoraTest"), L"\"C:\\p\\PellmoraTest.exe\"");
}

TEST(Program, NamesComeFromTheRunningExecutable) {
    const std::string file = platform::program::FilePath();
    // The base name is the test executable's own file name, without its extension.
    EXPECT_EQ(platform::program::BaseName(), "win32_services_test");
    EXPECT_EQ(platform::program::Folder() + "\\win32_services_test.exe", file);
    // The start-with-login value name and path both come from the running executable.
    EXPECT_EQ(platform::AutoStartValueName(), "win32_services_test");
    EXPECT_EQ(platform::AutoStartPath(), file);
}

} // namespace
