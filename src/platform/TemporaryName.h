#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The names of this program's temporary files. A name tells whose copy it is (machine,
// boot, process namespace, process and its start) so that a later run can prove a
// leftover dead before it removes it, and a random part keeps two writers that look alike
// (process 1 of two containers, say) from ever choosing the same name.
namespace platform {

struct TemporaryOwner {
    std::uint32_t machine = 0; // hash of the machine's identity
    std::uint32_t boot = 0;    // hash of the boot's identity; 0 when unknown
    std::uint64_t space = 0;   // the process namespace; 0 when unknown
    std::uint64_t process = 0;
    std::uint64_t start = 0; // the process's start within its boot
};

struct TemporaryName {
    TemporaryOwner owner;
    std::uint32_t random = 0;
};

// This process, as its own temporary names tell it.
TemporaryOwner CurrentTemporaryOwner();

std::uint32_t HashIdentity(std::string_view text);
std::string MakeTemporaryName(const TemporaryOwner& owner, std::uint32_t random);
// Only names of exactly the form MakeTemporaryName writes; anything else is a user's file.
std::optional<TemporaryName> ParseTemporaryName(std::string_view name);

} // namespace platform
