/*
 * Builds and parses the program's temporary file names, which carry an owner's identity fields and
 * a random number between a fixed prefix and suffix. Parsing splits the fields, then rebuilds the
 * name with MakeTemporaryName and accepts it only when the rebuilt text matches byte for byte, so
 * the two functions must keep one format.
 */
#include "platform/TemporaryName.h"

#include "platform/FileSystem.h"

#include <charconv>
#include <cstdio>

namespace platform {
namespace {

constexpr std::string_view kTempPrefix = ".pellmora-";
constexpr std::string_view kTempSuffix = ".tmp";

// Reads one field of `text` ending at `separator`, in base `base`.
template <typename T> bool field(std::string_view& text, char separator, int base, T& out) {
    auto end = text.find(separator);
    if (end == std::string_view::npos || end == 0)
        return false;
    // Fails on an empty field or on characters from_chars does not consume; on success the field
    // and its separator leave `text`.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, out, base);
    if (ec != std::errc{} || ptr != text.data() + end)
        return false;
    text.remove_prefix(end + 1);
    return true;
}

} // namespace

std::uint32_t HashIdentity(std::string_view text) {
    std::uint32_t h = 2166136261u; // FNV-1a: stable across builds and hosts
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string MakeTemporaryName(const TemporaryOwner& o, std::uint32_t random) {
    // The longest name, with three 20-digit numbers, is 103 characters, so 128 always fits.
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
    // A trailing '-' lets the last field end at a separator like the others.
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

} // namespace platform
