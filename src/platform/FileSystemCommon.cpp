// The parts of the file-system layer every host shares.
#include "platform/FileSystem.h"
#include "platform/HostFileSystem.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#ifndef _WIN32
#include <locale.h>
#include <wctype.h>
#endif

namespace platform {
namespace {

class CopyCategoryImpl : public std::error_category {
  public:
    const char* name() const noexcept override { return "pellmora copy"; }
    std::string message(int e) const override {
        switch (static_cast<CopyErrc>(e)) {
        case CopyErrc::SourceChanged:
            return "the source file changed while it was being copied";
        case CopyErrc::NotAFile:
            return "not a regular file";
        case CopyErrc::LinksUnsupported:
            return "the destination cannot hold symbolic links";
        }
        return "unknown error";
    }
};

} // namespace

const std::error_category& CopyCategory() {
    static CopyCategoryImpl category;
    return category;
}

std::error_code make_error_code(CopyErrc e) {
    return {static_cast<int>(e), CopyCategory()};
}

CopyResult FailedCopy(CopyStep step, std::error_code ec) {
    CopyResult r;
    r.error = ec;
    r.step = step;
    return r;
}

Folder::~Folder() {
    if (isOpen())
        CloseFolderHandle(handle_);
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (isOpen())
            CloseFolderHandle(handle_);
        handle_ = other.release();
    }
    return *this;
}

TimeLimits ProbeTimeLimits(const SetAndReadBackTime& setAndReadBack, std::int64_t earliestProbe) {
    TimeLimits limits;
    constexpr std::int64_t kOdd = 1'234'567'891; // 2009, an odd second in any range
    if (auto back = setAndReadBack(kOdd); back && *back != kOdd)
        limits.resolutionSeconds = std::max<std::int64_t>(2, std::llabs(*back - kOdd) + 1);
    constexpr std::int64_t kFar = std::int64_t(1) << 33; // 2242
    if (auto latest = setAndReadBack(kFar); latest && kOdd < *latest && *latest < kFar)
        limits.latest = *latest;
    if (auto earliest = setAndReadBack(earliestProbe);
        earliest && earliestProbe < *earliest && *earliest < kOdd)
        limits.earliest = *earliest;
    return limits;
}

void RemoveTemporaryFiles() {
    HostFileSystem().removeTemporaryFiles();
}

namespace {

// One code point from `text` at `at`; a byte that starts no UTF-8 sequence stands for
// itself, as a lone surrogate that folds to itself.
char32_t decode(std::string_view text, std::size_t& at) {
    if (auto c = NextCodePoint(text, at))
        return *c;
    return 0xDC00 + static_cast<unsigned char>(text[at++]);
}

void encode(char32_t c, std::string& out) {
    if (c >= 0xDC80 && c <= 0xDCFF) // a lone byte kept as it was
        out += char(c - 0xDC00);
    else
        AppendUtf8(c, out);
}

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

} // namespace platform
