#include "engine/BackupDisks.h"

#include "platform/FileSystem.h"
#include "platform/StateFolder.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace FileSync {
namespace {

namespace fs = std::filesystem;

fs::path fromUtf8(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

// One folder, one key, however it was written: absolute, without "." or ".." and without
// the separator that may end it.
std::string keyOf(const std::string& destination) {
    std::error_code ec;
    fs::path path = fs::absolute(fromUtf8(destination), ec);
    if (ec)
        path = fromUtf8(destination);
    path = path.lexically_normal();
    if (path.has_relative_path() && !path.has_filename())
        path = path.parent_path();
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A line per destination: the volume, a tab, the path. Tabs, newlines and backslashes in
// either are written escaped, so any path the system allows keeps one line.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\t' || c == '\n')
            out += '\\', out += c == '\t' ? 't' : c == '\n' ? 'n' : '\\';
        else
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> readAll(const std::string& file) {
    std::map<std::string, std::string> volumes;
    if (file.empty())
        return volumes;
    std::ifstream in(fromUtf8(file), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos && tab > 0)
            volumes[unescaped(line.substr(tab + 1))] = unescaped(line.substr(0, tab));
    }
    return volumes;
}

} // namespace

BackupDisks::BackupDisks(std::string file) : file_(std::move(file)) {}

std::string BackupDisks::DefaultFile() {
    const std::string folder = platform::StateFolder();
    return folder.empty() ? folder : folder + platform::kSeparator + "backup-disks";
}

std::string BackupDisks::volume(const std::string& destination) const {
    const auto volumes = readAll(file_);
    const auto it = volumes.find(keyOf(destination));
    return it == volumes.end() ? std::string() : it->second;
}

bool BackupDisks::remember(const std::string& destination, const std::string& volume) {
    return set(destination, volume);
}

bool BackupDisks::forget(const std::string& destination) {
    return set(destination, {});
}

bool BackupDisks::set(const std::string& destination, const std::string& volume) {
    if (file_.empty())
        return false;
    auto volumes = readAll(file_);
    const std::string key = keyOf(destination);
    const auto it = volumes.find(key);
    if (volume.empty() ? it == volumes.end() : it != volumes.end() && it->second == volume)
        return true;
    if (volume.empty())
        volumes.erase(it);
    else
        volumes[key] = volume;

    std::ostringstream text;
    for (const auto& [path, disk] : volumes)
        text << escaped(disk) << '\t' << escaped(path) << '\n';
    // Written beside and renamed over, so a crash leaves the old file or the new one; under a
    // name of its own, so that two programs saving at once cannot write into one scratch file.
    const fs::path target = fromUtf8(file_);
    fs::path scratch = target;
    scratch += ".new-" + std::to_string(std::random_device()());
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out)
            return false;
    }
    fs::rename(scratch, target, ec);
    return !ec;
}

std::string MovedDestination(const std::string& destination, const std::string& volume,
                             platform::FileSystem& fs) {
    const auto letter = [](char c) { return char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
    const auto onDrive = [&](const std::string& path) {
        return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
               path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    };
    if (volume.empty() || !onDrive(destination))
        return {};
    std::string root;
    for (const std::string& place : fs.mountPointsOf(volume)) {
        // Still on its letter (a disk may have more than one): nothing moved.
        if (onDrive(place) && letter(place[0]) == letter(destination[0]))
            return {};
        if (root.empty() && onDrive(place) && place.size() == 3)
            root = place;
    }
    return root.empty() ? root : root + destination.substr(3);
}

} // namespace FileSync
