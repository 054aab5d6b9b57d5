#pragma once

#include <string>
#include <system_error>

// The engine's own reasons for leaving something out or failing it, beside the system's
// errors and the file-system layer's (platform::CopyErrc), and every text the report gives
// for an item.
namespace FileSync {

enum class SyncErrc {
    NotAFolder = 1,
    InsideSource,
    NameRefused,
    FactsUnreadable,
    WouldWriteSource,
    HoldsSource,
    DiskNotConnected,
    ForeignFolder,
};
const std::error_category& SyncCategory();
std::error_code make_error_code(SyncErrc e);

// What the user is told when the destination's disk is not connected, in one sentence.
std::string DiskNotConnectedText(const std::string& destination);

// The reasons a report gives for one item, each with its cause.
namespace Reason {
std::string Of(SyncErrc e);
std::string NotRegular();
std::string NameTaken(const std::string& owner);
std::string NameRefused(const std::error_code& cause);
std::string NameHeldByOther(const std::error_code& cause);
std::string FactsUnreadable(const std::error_code& cause);
std::string TimeNotKept();
std::string KeptChanging(int attempts);
std::string CannotWrite(const std::string& destination, const std::error_code& cause);
std::string CannotMakeFolder(const std::error_code& cause);
std::string NotFlushed(const std::error_code& cause);
std::string VersionNotKept(const std::error_code& cause);
std::string CollidesWithVersions();
} // namespace Reason

// How the engine reads the system's errors.
bool IsGone(const std::error_code& ec);
bool IsQuotaExceeded(const std::error_code& ec);
// The errors a volume gives for a name it cannot hold; asked only where the folder is
// known to exist.
bool IsRefusedName(const std::error_code& ec);

} // namespace FileSync

template <> struct std::is_error_code_enum<FileSync::SyncErrc> : std::true_type {};
