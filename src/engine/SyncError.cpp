#include "engine/SyncError.h"

#include <string>

namespace FileSync {
namespace {

class SyncCategoryImpl : public std::error_category {
  public:
    const char* name() const noexcept override { return "pellmora"; }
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
        }
        return "unknown error";
    }
};

} // namespace

const std::error_category& SyncCategory() {
    static SyncCategoryImpl category;
    return category;
}

std::error_code make_error_code(SyncErrc e) {
    return {static_cast<int>(e), SyncCategory()};
}

std::string DiskNotConnectedText(const std::string& destination) {
    return "The backup disk of " + destination + " is not connected.";
}

} // namespace FileSync
