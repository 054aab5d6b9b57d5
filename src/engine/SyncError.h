#pragma once

#include <string>
#include <system_error>

// The engine's own reasons for leaving something out or failing it, beside the system's
// errors and the file-system layer's (platform::CopyErrc).
namespace FileSync {

enum class SyncErrc {
    NotAFolder = 1,
    InsideSource,
    NameRefused,
    FactsUnreadable,
    WouldWriteSource,
    HoldsSource,
    DiskNotConnected,
};
const std::error_category& SyncCategory();
std::error_code make_error_code(SyncErrc e);

// What the user is told when the destination's disk is not connected, in one sentence.
std::string DiskNotConnectedText(const std::string& destination);

} // namespace FileSync

template <> struct std::is_error_code_enum<FileSync::SyncErrc> : std::true_type {};
