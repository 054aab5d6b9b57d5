/*
 * Gives SyncErrc values an error category, so they compare and print like system errors, and
 * builds the report's texts for single items, many of which end with a system error's message. It
 * also sorts system errors into missing entries, exceeded quotas and names a volume refuses.
 */
#include "engine/SyncError.h"

#include <cerrno>
#include <string>

namespace FileSync {
namespace {

class SyncCategoryImpl : public std::error_category {
  public:
    const char* name() const noexcept override { return "pellmora"; }
    // Maps each SyncErrc to the sentence a report shows. Reason::Of and ec.message() both read
    // this table, so the two always give the same text.
    std::string message(int e) const override {
        switch (static_cast<SyncErrc>(e)) {
        case SyncErrc::NotAFolder:
            return "exists and is not a folder";
        case SyncErrc::InsideSource:
            return "the destination folder lies inside the source and is not copied into itself";
        case SyncErrc::NameRefused:
            return "the destination cannot hold this name";
        case SyncErrc::FactsUnreadable:
            return "the source file's size and time cannot be read";
        case SyncErrc::WouldWriteSource:
            return "this destination folder is the source folder or lies inside it, and is not "
                   "written";
        case SyncErrc::HoldsSource:
            return "the source folder lies inside this destination folder, whose files are the "
                   "user's own, not a backup: nothing is written";
        case SyncErrc::DiskNotConnected:
            return "the disk this folder was backed up onto is not connected";
        case SyncErrc::ForeignFolder:
            return "this destination folder belongs to another user who could read what is "
                   "written into it: nothing is copied into it";
        }
        // A value outside the enum, such as 0, ends up here.
        return "unknown error";
    }
};

} // namespace

const std::error_category& SyncCategory() {
    // A function-local static means there is one instance, made on the first call. Every code from
    // make_error_code shares it, and error codes compare their categories by identity.
    static SyncCategoryImpl category;
    return category;
}

std::error_code make_error_code(SyncErrc e) {
    // The is_error_code_enum specialization lets a SyncErrc turn into a std::error_code
    // implicitly. This function, found by argument-dependent lookup, performs that conversion.
    return {static_cast<int>(e), SyncCategory()};
}

std::string DiskNotConnectedText(const std::string& destination) {
    return "The backup disk of " + destination + " is not connected.";
}

namespace Reason {

std::string Of(SyncErrc e) {
    return SyncCategory().message(int(e));
}

std::string NotRegular() {
    return "not a regular file, folder or link";
}

std::string NameTaken(const std::string& owner) {
    return "another item of the source has this name on the destination: " + owner;
}

std::string NameRefused(const std::error_code& cause) {
    // Gives, for example, "the destination cannot hold this name (" followed by the cause's own
    // message and ")".
    return Of(SyncErrc::NameRefused) + " (" + cause.message() + ")";
}

std::string NameHeldByOther(const std::error_code& cause) {
    return "another user's file is in the way in the destination and cannot be replaced (" +
           cause.message() + ")";
}

std::string FactsUnreadable(const std::error_code& cause) {
    return Of(SyncErrc::FactsUnreadable) + ": " + cause.message();
}

std::string TimeNotKept() {
    return "copied, but the destination did not keep its modification time, so the next run "
           "copies it again";
}

std::string KeptChanging(int attempts) {
    // With 3 attempts, the text reads "... while it was being copied (3 attempts); the next run
    // tries again".
    return "the source file kept changing while it was being copied (" + std::to_string(attempts) +
           " attempts); the next run tries again";
}

std::string CannotWrite(const std::string& destination, const std::error_code& cause) {
    return "cannot write the destination " + destination + ": " + cause.message();
}

std::string CannotMakeFolder(const std::error_code& cause) {
    return "cannot make the destination folder: " + cause.message();
}

std::string NotFlushed(const std::error_code& cause) {
    return "the copies could not be written to the disk: " + cause.message();
}

std::string VersionNotKept(const std::error_code& cause) {
    return "not replaced: its earlier copy could not be kept in the destination's versions "
           "folder (" +
           cause.message() + ")";
}

std::string CollidesWithVersions() {
    return "has the name of the folder the destination keeps earlier versions in, and is not "
           "backed up";
}

} // namespace Reason

bool IsGone(const std::error_code& ec) {
    // Compares with a portable condition, so an error from any category that maps to that
    // condition counts as gone.
    return ec == std::errc::no_such_file_or_directory;
}

bool IsQuotaExceeded(const std::error_code& ec) {
#ifdef EDQUOT
    return ec == std::error_code(EDQUOT, std::generic_category());
#else
    (void)ec;
    return false;
#endif
}

// A name it cannot hold: a ":" on exFAT, a trailing dot on FAT, a name longer than it
// allows. exFAT says ENOENT, FAT EPERM, NTFS EINVAL.
bool IsRefusedName(const std::error_code& ec) {
    // Any of these five conditions counts. A missing entry is among them, so a true absence would
    // be read as a refused name.
    return ec == std::errc::invalid_argument || ec == std::errc::no_such_file_or_directory ||
           ec == std::errc::operation_not_permitted || ec == std::errc::illegal_byte_sequence ||
           ec == std::errc::filename_too_long;
}

} // namespace FileSync
