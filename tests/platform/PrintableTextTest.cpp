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
        // Marks that would reorder what is shown around them, and C1 controls.
        {"evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe"},
        {"\xe2\x81\xa6x\xc2\x85", "\\u2066x\\u0085"},
        // Bytes that are no UTF-8: escaped one by one, and the text after them kept.
        {"bad\xff\xc3(ok", "bad\\xff\\xc3(ok"},
        {"\xed\xa0\x80 \xc0\xaf", "\\xed\\xa0\\x80 \\xc0\\xaf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Printable(c.in), c.out) << c.in;
}

} // namespace
