#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A read-only view of registry values, with the open/query/close calling pattern of the
// Windows registry so callers read them the same way on every platform. Names and string
// data are UTF-8 (on Windows converted from the registry's UTF-16, as the system converts
// them to its code page for 8-bit callers; sizes count the converted bytes).
//
// On Windows this is the registry itself, opened for reading only.
//
// Linux has no registry. The view there reads a file in the Windows .reg export format
// ("Windows Registry Editor Version 5.00" or "REGEDIT4", UTF-8 or UTF-16LE) named by the
// environment variable PELLMORA_REGISTRY_FILE. Without that variable, or without the
// file, the view holds no keys at all. A packager or a test provides the file.
namespace platform::registry {

using Key = std::uint32_t;

inline constexpr Key kClassesRoot = 0x80000000u;
inline constexpr Key kCurrentUser = 0x80000001u;
inline constexpr Key kLocalMachine = 0x80000002u;
inline constexpr Key kUsers = 0x80000003u;

// Value types, numbered as the registry numbers them.
inline constexpr std::uint32_t kTypeNone = 0;
inline constexpr std::uint32_t kTypeString = 1;
inline constexpr std::uint32_t kTypeExpandString = 2;
inline constexpr std::uint32_t kTypeBinary = 3;
inline constexpr std::uint32_t kTypeDword = 4;
inline constexpr std::uint32_t kTypeMultiString = 7;

// Results, numbered as the registry's error codes.
inline constexpr long kSuccess = 0;
inline constexpr long kNotFound = 2;
inline constexpr long kInvalidHandle = 6;
inline constexpr long kAccessDenied = 5;
inline constexpr long kInvalidParameter = 87;
inline constexpr long kMoreData = 234;

inline constexpr char kFileVariable[] = "PELLMORA_REGISTRY_FILE";

// Opens `subKey` (backslash-separated, any letter case) below one of the root keys above.
// `options` and `access` are accepted as the registry takes them; the view grants reading
// only, whatever is asked. On success `*result` is a handle for QueryValue and CloseKey.
long OpenKey(Key root, const std::string& subKey, std::uint32_t options, std::uint32_t access,
             Key* result);

// Copies the value named `valueName` (empty: the key's default value) into `data`, which
// holds `*size` bytes. On success `*type` and `*size` tell the value's type and byte count.
// When the value does not fit, returns kMoreData with the needed size in `*size`.
long QueryValue(Key key, const std::string& valueName, std::uint32_t* type, char* data,
                std::uint32_t* size);

long CloseKey(Key key);

// Answers a QueryValue call with a value that was found: `value` of type `valueType` into
// the caller's `type`, `data` and `size` as QueryValue describes. Both systems' views use it.
long HandOutValue(std::string_view value, std::uint32_t valueType, std::uint32_t* type, char* data,
                  std::uint32_t* size);

} // namespace platform::registry
