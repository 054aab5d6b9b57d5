#include "platform/KeyValue.h"

#include <cstdio>

namespace platform::registry {
namespace {

constexpr std::uint32_t kBufferSize = 1024;
// Read control, query value, set value, create sub-key, enumerate sub-keys, notify,
// create link: the rights the key is asked for. The view opens it for reading only.
constexpr std::uint32_t kAccessMask = 0x2003F;

} // namespace

bool GetKeyValue(Key KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                 std::string& KeyVal) {
    Key key = 0;
    if (OpenKey(KeyRoot, KeyName, 0, kAccessMask, &key) != kSuccess) {
        KeyVal.clear();
        return false;
    }
    // Closes the key on every way out, the thrown one included.
    struct Closer {
        Key key;
        ~Closer() { CloseKey(key); }
    } closer{key};

    std::string buffer(kBufferSize, '\0');
    std::uint32_t type = 0;
    std::uint32_t size = kBufferSize;
    if (QueryValue(key, SubKeyRef, &type, buffer.data(), &size) != kSuccess) {
        KeyVal.clear();
        return false;
    }
    if (size == 0)
        throw EmptyValue();

    // A string stored with its terminating NUL loses it; one stored without keeps all.
    const std::string kept = buffer.substr(0, buffer[size - 1] == '\0' ? size - 1 : size);

    if (type == kTypeString) {
        KeyVal = kept;
    } else if (type == kTypeDword) {
        // Bytes from the last to the first, each in upper-case hex without a leading zero,
        // appended to what the caller's variable held.
        std::string digits = KeyVal;
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%X", unsigned(static_cast<unsigned char>(*it)));
            digits += hex;
        }
        // The "&h" text read as a number where it is one, as general formatting does.
        const bool isNumber =
            !digits.empty() && digits.size() <= 8 &&
            digits.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
        KeyVal = isNumber ? std::to_string(std::stoul(digits, nullptr, 16)) : "&h" + digits;
    }
    return true;
}

} // namespace platform::registry
