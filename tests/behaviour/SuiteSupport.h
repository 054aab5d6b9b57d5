#pragma once

#include "Behaviour.h"

#include <filesystem>
#include <string>
#include <vector>

// What the suites share: source trees to back up and a look at what a run left.
namespace behaviour {

std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8(const std::filesystem::path& path);
void Write(const std::filesystem::path& file, const std::string& text);
std::string Read(const std::filesystem::path& file);

// A folder holding top.txt and sub/inner.txt, and whether a destination holds both.
std::string MakeSource(Driver& driver, const std::string& relative);
bool BackedUp(const std::string& destination);
// The entries under `folder`, relative with "/", sorted; empty for a missing folder.
std::vector<std::string> Tree(const std::string& folder);

// Message boxes in a failure message.
std::string Joined(const std::vector<std::string>& lines);

extern const char kMinutesMessage[];
extern const char kFoldersMessage[];
extern const char kWatchMessage[];

} // namespace behaviour
