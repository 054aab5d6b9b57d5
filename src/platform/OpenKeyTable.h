#pragma once

#include "platform/Registry.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace platform::registry {

// The numbers callers hold for open keys, and what each system keeps for them (a handle of
// the registry, or the values read from a file). A number is never one of the root keys
// and never one still open, however many keys were opened before.
template <typename Open> class OpenKeyTable {
  public:
    Key add(Open open) {
        const std::lock_guard lock(mutex_);
        while (next_ < kFirst || next_ >= kClassesRoot || byHandle_.contains(next_))
            next_ = next_ >= kFirst && next_ < kClassesRoot ? next_ + 1 : kFirst;
        const Key handle = next_++;
        byHandle_.emplace(handle, std::move(open));
        return handle;
    }

    // What `key` stands for; nothing when it is not open.
    std::optional<Open> find(Key key) const {
        const std::lock_guard lock(mutex_);
        const auto it = byHandle_.find(key);
        if (it == byHandle_.end())
            return std::nullopt;
        return it->second;
    }

    // Takes `key` out of the table, with what it stood for; nothing when it was not open.
    std::optional<Open> take(Key key) {
        const std::lock_guard lock(mutex_);
        const auto it = byHandle_.find(key);
        if (it == byHandle_.end())
            return std::nullopt;
        Open open = std::move(it->second);
        byHandle_.erase(it);
        return open;
    }

  private:
    static constexpr Key kFirst = 0x100;
    mutable std::mutex mutex_;
    std::map<Key, Open> byHandle_;
    Key next_ = kFirst;
};

} // namespace platform::registry
