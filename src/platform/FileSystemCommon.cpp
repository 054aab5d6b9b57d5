// The parts of the file-system layer every host shares.
#include "platform/FileSystem.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwctype>

#ifndef _WIN32
#include <locale.h>
#include <wctype.h>
#endif

namespace FileSync {
namespace {

constexpr std::string_view kTempPrefix = ".pellmora-";
constexpr std::string_view kTempSuffix = ".tmp";

class SyncCategoryImpl : public std::error_category {
  public:
    const char* name() const noexcept override { return "pellmora"; }
    std::string message(int e) const override {
        switch (static_cast<SyncErrc>(e)) {
        case SyncErrc::SourceChanged:
            return "the source file changed while it was being copied";
        case SyncErrc::NotAFolder:
            return "exists and is not a folder";
        case SyncErrc::InsideSource:
            return "the destination folder lies inside the source and is not copied into itself";
        case SyncErrc::NotAFile:
            return "not a regular file";
        case SyncErrc::NameRefused:
            return "the destination cannot hold this name";
        case SyncErrc::LinksUnsupported:
            return "the destination cannot hold symbolic links";
        case SyncErrc::FactsUnreadable:
            return "the source file's size and time cannot be read";
        case SyncErrc::WouldWriteSource:
            return "this destination folder is the source folder or lies inside it, and is not "
                   "written";
        }
        return "unknown error";
    }
};

// Reads one field of `text` ending at `separator`, in base `base`.
template <typename T> bool field(std::string_view& text, char separator, int base, T& out) {
    auto end = text.find(separator);
    if (end == std::string_view::npos || end == 0)
        return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, out, base);
    if (ec != std::errc{} || ptr != text.data() + end)
        return false;
    text.remove_prefix(end + 1);
    return true;
}

// One code point from `text` at `at`; a byte that starts no UTF-8 sequence stands for
// itself, as a lone surrogate that folds to itself.
char32_t decode(std::string_view text, std::size_t& at) {
    if (auto c = platform::NextCodePoint(text, at))
        return *c;
    return 0xDC00 + static_cast<unsigned char>(text[at++]);
}

void encode(char32_t c, std::string& out) {
    if (c >= 0xDC80 && c <= 0xDCFF) // a lone byte kept as it was
        out += char(c - 0xDC00);
    else
        platform::AppendUtf8(c, out);
}

} // namespace

const std::error_category& SyncCategory() {
    static SyncCategoryImpl category;
    return category;
}

std::error_code make_error_code(SyncErrc e) {
    return {static_cast<int>(e), SyncCategory()};
}

std::uint32_t HashIdentity(std::string_view text) {
    std::uint32_t h = 2166136261u; // FNV-1a: stable across builds and hosts
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string MakeTemporaryName(const TemporaryOwner& o, std::uint32_t random) {
    char text[128];
    std::snprintf(text, sizeof text, ".pellmora-%08x-%08x-%llu-%llu-%llu-%08x.tmp", o.machine,
                  o.boot, static_cast<unsigned long long>(o.space),
                  static_cast<unsigned long long>(o.process),
                  static_cast<unsigned long long>(o.start), random);
    return text;
}

std::optional<TemporaryName> ParseTemporaryName(std::string_view name) {
    if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix))
        return std::nullopt;
    std::string_view rest = name.substr(kTempPrefix.size());
    rest.remove_suffix(kTempSuffix.size());
    std::string text(rest);
    text += '-';
    std::string_view t = text;
    TemporaryName n;
    if (!field(t, '-', 16, n.owner.machine) || !field(t, '-', 16, n.owner.boot) ||
        !field(t, '-', 10, n.owner.space) || !field(t, '-', 10, n.owner.process) ||
        !field(t, '-', 10, n.owner.start) || !field(t, '-', 16, n.random) || !t.empty())
        return std::nullopt;
    // Only the exact spelling the program writes: no signs, capitals or padding of others.
    if (MakeTemporaryName(n.owner, n.random) != name)
        return std::nullopt;
    return n;
}

bool IsTemporaryName(std::string_view name) {
    return ParseTemporaryName(name).has_value();
}

void RemoveTemporaryFiles() {
    HostFileSystem().removeTemporaryFiles();
}

namespace {
// Case-insensitive volumes compare names by their capitals (the upcase tables of NTFS
// and exFAT), over all of Unicode, not only ASCII.
char32_t upper(char32_t c) {
    if (c < 0x80)
        return char32_t(std::toupper(int(c)));
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return c;
#ifdef _WIN32
    return char32_t(std::towupper(std::wint_t(c)));
#else
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return unicode ? char32_t(::towupper_l(wint_t(c), unicode)) : c;
#endif
}
} // namespace

std::string FoldName(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; })) {
        std::string out(name);
        for (char& c : out)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        encode(upper(decode(name, at)), out);
    }
    return out;
}

} // namespace FileSync
