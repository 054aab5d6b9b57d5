#include "platform/PrintableText.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A name that spells an escape must not read like the character it names: otherwise a
// log line "a\nb" could be either a file with a line break or one with a backslash.
TEST(PrintableText, ControlCharactersCannotForgeALineAndEscapesCannotBeFaked) {
    const bool backslashSeparates = platform::kSeparator == '\\';
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"two\nlines", "two\\nlines"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
        {"\x1b[2Jdel\x7f", "\\x1b[2Jdel\\x7f"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
        {"a\\nb", backslashSeparates ? "a\\nb" : "a\\\\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Printable(c.in), c.out) << c.in;
}

} // namespace
