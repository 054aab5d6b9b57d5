// The file-backed registry view: the .reg format as exported on Windows, and the
// open/query/close contract the About box relies on.
#include "FormsTestSupport.h"

#include "platform/Registry.h"

#include <QFile>

#include <utility>
#include <variant>

using formstest::ScopedEnv;
namespace registry = platform::registry;

namespace {

// A value's type and bytes, or the error code of the first call that failed.
using Read = std::pair<std::uint32_t, QByteArray>;
using Result = std::variant<long, Read>;

// Writes a .reg file into a temporary folder and points the registry view at it through the
// environment variable named by kFileVariable.
class RegistryView : public ::testing::Test {
  protected:
    // Each call truncates and rewrites the same file. emplace destroys any earlier ScopedEnv
    // before making the new one.
    void use(const QByteArray& bytes) {
        ASSERT_TRUE(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("view.reg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // The file is closed before the variable is set, so everything written has reached the
        // disk by the time the view reads it.
        file.close();
        env_.emplace(registry::kFileVariable, QFile::encodeName(path).toStdString());
    }

    // Opens, queries and closes, returning the error code of the first call that failed. The close
    // is checked even when the query fails.
    Result read(registry::Key root, const std::string& key, const std::string& name) {
        registry::Key handle = 0;
        if (const long rc = registry::OpenKey(root, key, 0, 0x2003F, &handle); rc)
            return rc;
        // A zeroed 64-byte buffer. size goes in as its capacity and comes back as the length the
        // query reports.
        char data[64] = {};
        // type starts at 99, so a query that left it untouched would not match any expected type.
        std::uint32_t type = 99;
        std::uint32_t size = sizeof data;
        const long rc = registry::QueryValue(handle, name, &type, data, &size);
        EXPECT_EQ(registry::CloseKey(handle), registry::kSuccess);
        if (rc)
            return rc;
        // Exactly the reported number of bytes is kept, so a string's terminating zero is part of
        // the result. For example, "default" is 7 characters plus the zero, which makes 8.
        return Read{type, QByteArray(data, size)};
    }

    QTemporaryDir dir_;
    std::optional<ScopedEnv> env_;
};

TEST_F(RegistryView, ReadsTheExportFormatInUtf8AndUtf16) {
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n"
                                        "\r\n"
                                        "; a comment\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Tool]\r\n"
                                        "@=\"default\"\r\n"
                                        "\"Quoted \\\"name\\\"\"=\"a\\\\b \\\"c\\\"\"\r\n"
                                        "\"Wrapped\"=hex(7):61,00,\\\r\n"
                                        "  62,00,00,00\r\n"
                                        "\"Number\"=dword:0000002a\r\n"
                                        "\"Broken\"=dword:zz\r\n"
                                        "\"Unquoted=1\r\n"
                                        "[HKCU\\Other]\r\n"
                                        "\"Name\"=\"user\"\r\n");
    // The little-endian UTF-16 byte-order mark, followed by the raw code units of the same text.
    QByteArray utf16("\xff\xfe");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    for (const QByteArray& bytes : {text.toUtf8(), utf16}) {
        use(bytes);
        // The key is spelled in a different case from the file, so key lookup must ignore case.
        const char* key = "software\\VENDOR\\tool";
        // An empty name reads the value written as @.
        EXPECT_EQ(read(registry::kLocalMachine, key, ""),
                  Result(Read{registry::kTypeString, QByteArray("default", 8)}));
        EXPECT_EQ(read(registry::kLocalMachine, key, "quoted \"NAME\""),
                  Result(Read{registry::kTypeString, QByteArray("a\\b \"c\"", 8)}));
        // The backslash at the end of a line continues the hex list on the next line. The type
        // number 7 is kept as given, and the bytes are a, 0, b, 0, 0, 0.
        EXPECT_EQ(read(registry::kLocalMachine, key, "Wrapped"),
                  Result(Read{7, QByteArray("a\0b\0\0\0", 6)}));
        // dword:0000002a is 42, returned as 4 little-endian bytes.
        EXPECT_EQ(read(registry::kLocalMachine, key, "Number"),
                  Result(Read{registry::kTypeDword, QByteArray("\x2a\0\0\0", 4)}));
        // A dword that does not parse is not stored. The malformed Unquoted line that follows
        // still leaves the next section readable.
        EXPECT_EQ(read(registry::kLocalMachine, key, "Broken"), Result(registry::kNotFound));
        // The short root name HKCU is read as the current user.
        EXPECT_EQ(read(registry::kCurrentUser, "Other", "Name"),
                  Result(Read{registry::kTypeString, QByteArray("user", 5)}));
        // Keys above a listed key exist; roots are kept apart.
        EXPECT_EQ(read(registry::kLocalMachine, "Software\\Vendor", "x"),
                  Result(registry::kNotFound));
        // A key that only appears as a parent of a listed key opens, even though it holds no
        // values.
        registry::Key handle = 0;
        EXPECT_EQ(registry::OpenKey(registry::kLocalMachine, "Software\\Vendor", 0, 0, &handle),
                  registry::kSuccess);
        registry::CloseKey(handle);
        // The same path under the other root does not exist.
        EXPECT_EQ(registry::OpenKey(registry::kCurrentUser, "SOFTWARE\\Vendor", 0, 0, &handle),
                  registry::kNotFound);
    }
}

// A 4-byte buffer is too small for "0123456789". The query reports kMoreData and sets size to the
// 11 bytes needed: 10 digits plus the zero.
TEST_F(RegistryView, TooSmallABufferTellsTheSizeAndClosedHandlesAreDead) {
    use("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"V\"=\"0123456789\"\n");
    registry::Key handle = 0;
    ASSERT_EQ(registry::OpenKey(registry::kLocalMachine, "K", 0, 0, &handle), registry::kSuccess);
    char data[4];
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    EXPECT_EQ(registry::QueryValue(handle, "V", &type, data, &size), registry::kMoreData);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(registry::CloseKey(handle), registry::kSuccess);
    size = sizeof data;
    // Once a handle is closed, both querying it and closing it again give kInvalidHandle.
    EXPECT_EQ(registry::QueryValue(handle, "V", &type, data, &size), registry::kInvalidHandle);
    EXPECT_EQ(registry::CloseKey(handle), registry::kInvalidHandle);
}

TEST_F(RegistryView, HoldsNothingWithoutItsFile) {
    registry::Key handle = 0;
    {
        // The inner block restores the variable when the block ends, before the missing-file case
        // is set up.
        ScopedEnv unset(registry::kFileVariable, "");
        EXPECT_EQ(registry::OpenKey(registry::kLocalMachine, "", 0, 0, &handle),
                  registry::kNotFound);
    }
    ScopedEnv missing(registry::kFileVariable, "/nonexistent/registry.reg");
    EXPECT_EQ(registry::OpenKey(registry::kLocalMachine, "SOFTWARE", 0, 0, &handle),
              registry::kNotFound);
}

} // namespace
