/*
 * Fills a QueryValue caller's outputs from a value that was found, following the registry's rules
 * for null pointers and short buffers.
 */
#include "platform/Registry.h"

#include <cstring>

namespace platform::registry {

long HandOutValue(std::string_view value, std::uint32_t valueType, std::uint32_t* type, char* data,
                  std::uint32_t* size) {
    const auto needed = std::uint32_t(value.size());
    if (type)
        *type = valueType;
    // A null data pointer is a size query: success, with the needed byte count.
    if (!data) {
        if (size)
            *size = needed;
        return kSuccess;
    }
    if (!size)
        return kInvalidParameter;
    const std::uint32_t room = *size;
    *size = needed;
    // *size already holds the needed count, so 10 bytes into room for 8 gives kMoreData and 10 for
    // a retry.
    if (needed > room)
        return kMoreData;
    if (needed > 0)
        std::memcpy(data, value.data(), needed);
    return kSuccess;
}

} // namespace platform::registry
