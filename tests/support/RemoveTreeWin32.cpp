#include "RemoveTree.h"

#include <windows.h>

namespace testsupport {
namespace {

void removeExact(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            // Read-only is cleared first, because DeleteFileW fails on a read-only file.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A link or junction goes by itself, never what it points to.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                removeExact(child);
            else if (!DeleteFileW(child.c_str()))
                RemoveDirectoryW(child.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // The folder goes only if everything in it went first.
    RemoveDirectoryW(path.c_str());
}

} // namespace

void RemoveTree(const std::wstring& path) {
    removeExact(path.rfind(L"\\\\?\\", 0) == 0 ? path : L"\\\\?\\" + path);
}

} // namespace testsupport
