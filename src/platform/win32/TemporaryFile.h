#pragma once

#include "platform/win32/HostState.h"
#include "platform/win32/WideText.h"

#include <iterator>
#include <list>
#include <string>
#include <system_error>
#include <vector>

namespace platform::win32 {

inline constexpr DWORD kTemporaryAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;

// A temporary file in the destination folder, marked for deletion until it is named: a
// run that is killed leaves nothing behind on the volumes that honour the mark, and the
// next run removes it from those that do not.
class TemporaryFile {
  public:
    TemporaryFile(FileSystem::HostState& host, const std::wstring& folder)
        : host_(host), path_(join(folder, WideName(host.newTemporaryName()))) {}
    ~TemporaryFile() {
        if (!file_.valid())
            return;
        if (!named_) {
            // Read-only would keep it; it is ours to remove.
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic);
            markForDeletion(true);
        }
        file_.reset();
        if (!named_ && !path_.empty())
            DeleteFileW(path_.c_str());
        host_.inFlight.erase(entry_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // `pending`: marked for deletion from the start. A probe that must be found by name
    // is not, as a file pending deletion cannot be opened again.
    std::error_code create(DWORD flags = 0, bool pending = true) {
        // Hidden while it exists, so that Explorer does not show a half-made copy a run
        // cut short may leave; the copy takes the source's attributes before its name.
        // The temporary attribute, which no copy keeps, tells a leftover from a copy of a
        // user's file that only has a temporary file's name.
        file_.reset(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW, kTemporaryAttributes | flags, nullptr));
        if (!file_.valid())
            return LastWindowsError();
        host_.inFlight.push_back({file_.get(), path_, false});
        entry_ = std::prev(host_.inFlight.end());
        if (pending)
            markForDeletion(true);
        return {};
    }

    HANDLE get() const { return file_.get(); }
    const std::wstring& path() const { return path_; }

    // Gives the open file the name `target` in its folder, replacing a file there unless
    // `neverReplace`.
    std::error_code nameAs(const std::wstring& target, bool neverReplace = false) {
        if (entry_->removed)
            return WindowsError(ERROR_FILE_NOT_FOUND);
        if (!markForDeletion(false))
            return LastWindowsError();
        const std::size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
        std::vector<char> storage(bytes);
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
        rename->ReplaceIfExists = neverReplace ? FALSE : TRUE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
        std::copy(target.begin(), target.end(), rename->FileName);
        if (!SetFileInformationByHandle(file_.get(), FileRenameInfo, rename, DWORD(bytes))) {
            const std::error_code ec = LastWindowsError();
            markForDeletion(true);
            return ec;
        }
        named_ = true;
        path_ = target;
        return {};
    }

    // The name was given but did not hold (the volume stored it as another one): the file
    // is removed as one never named. What stood there before is the caller's to know.
    void unname() {
        named_ = false;
        path_.clear();
    }

    std::error_code close() { return file_.close(); }

  private:
    bool markForDeletion(bool remove) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = remove;
        return SetFileInformationByHandle(file_.get(), FileDispositionInfo, &disposition,
                                          sizeof disposition);
    }

    FileSystem::HostState& host_;
    std::wstring path_;
    Handle file_;
    std::list<InFlight>::iterator entry_;
    bool named_ = false;
};

} // namespace platform::win32
