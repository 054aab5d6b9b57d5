#include "platform/ChangeNotify.h"

#include "platform/win32/Kernel.h"
#include "platform/win32/WideText.h"

#include <map>

namespace platform {
namespace {

// The system's handles are pointers; callers hold small positive numbers, as the watcher
// keeps its handle in a 32-bit signed global and treats only positive ones as open.
struct Handles {
    std::map<ChangeHandle, win32::KernelHandle> open;
    ChangeHandle next = 1;
};

Handles& handles() {
    static Handles table;
    return table;
}

win32::KernelHandle find(ChangeHandle handle) {
    const auto it = handles().open.find(handle);
    return it == handles().open.end() ? nullptr : it->second;
}

} // namespace

ChangeHandle FindFirstChangeNotification(const std::string& path, bool watchSubtree,
                                         std::uint32_t filter) {
    if (path.find('\0') != std::string::npos)
        return INVALID_HANDLE_VALUE;
    const std::wstring wide = win32::Wide(path);
    if (wide.empty())
        return INVALID_HANDLE_VALUE;
    // The filter goes to the system as it is: it knows every kind the watcher asks for.
    const win32::KernelHandle kernel = win32::FirstChangeNotification(wide, watchSubtree, filter);
    if (!kernel)
        return INVALID_HANDLE_VALUE;
    Handles& table = handles();
    // Numbers are not reused while open; after a wrap the search skips those in use.
    while (table.next <= 0 || table.open.contains(table.next))
        table.next = table.next <= 0 ? 1 : table.next + 1;
    const ChangeHandle handle = table.next++;
    table.open.emplace(handle, kernel);
    return handle;
}

bool FindNextChangeNotification(ChangeHandle handle) {
    const win32::KernelHandle kernel = find(handle);
    return kernel && win32::NextChangeNotification(kernel);
}

std::uint32_t WaitForSingleObject(ChangeHandle handle, std::uint32_t milliseconds) {
    const win32::KernelHandle kernel = find(handle);
    if (!kernel)
        return WAIT_FAILED;
    switch (win32::WaitFor(kernel, milliseconds)) {
    case win32::WaitResult::Signalled:
        return WAIT_OBJECT_0;
    case win32::WaitResult::TimedOut:
        return WAIT_TIMEOUT;
    case win32::WaitResult::Failed:
        break;
    }
    return WAIT_FAILED;
}

bool FindCloseChangeNotification(ChangeHandle handle) {
    const auto it = handles().open.find(handle);
    if (it == handles().open.end())
        return false;
    const win32::KernelHandle kernel = it->second;
    handles().open.erase(it);
    return win32::CloseChangeNotification(kernel);
}

} // namespace platform
