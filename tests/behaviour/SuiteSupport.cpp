/*
 * Shared helpers for the behaviour suites. They convert between UTF-8 strings and filesystem paths
 * and write or read whole files. They also build a source tree of top.txt and sub/inner.txt and
 * check that a destination holds the same two files. Further helpers list a folder as sorted
 * relative paths, join message lists for failure output, and format an "ended:" line from three
 * flags.
 */
#include "SuiteSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace behaviour {

const char kMinutesMessage[] =
    "You must enter the amount of minutes before backup. Suggested Value is 1.";
const char kFoldersMessage[] = "You must enter a Source Directory and Destination Directory!";
const char kWatchMessage[] = "Beginning watching of folder ";

fs::path PathOf(const std::string& utf8) {
    // Going through std::u8string makes the bytes read as UTF-8 whatever the narrow encoding of
    // the host, so non-ASCII folder names keep their meaning on Windows too.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void Write(const fs::path& file, const std::string& text) {
    // Creates the missing parent folders first, so any depth can be written. Binary mode keeps the
    // text byte for byte, with no newline translation.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string, so BackedUp reads false for a missing
    // copy instead of throwing.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string MakeSource(Driver& driver, const std::string& relative) {
    const std::string folder = driver.folder(relative);
    Write(PathOf(folder) / "top.txt", "top");
    Write(PathOf(folder) / "sub" / "inner.txt", "inner");
    return folder;
}

bool BackedUp(const std::string& destination) {
    return Read(PathOf(destination) / "top.txt") == "top" &&
           Read(PathOf(destination) / "sub" / "inner.txt") == "inner";
}

std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code ec;
    // The error_code overloads end the walk on any error, so a missing folder yields an empty
    // list.
    for (auto it = fs::recursive_directory_iterator(PathOf(folder), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // generic_u8string writes "/" on every host, so a sub folder's file reads "sub/inner.txt"
        // on Windows as well.
        const std::u8string relative = fs::relative(it->path(), PathOf(folder)).generic_u8string();
        entries.emplace_back(relative.begin(), relative.end());
    }
    // Sorting makes the result independent of directory order; a source from MakeSource lists as
    // sub, sub/inner.txt, top.txt.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += (all.empty() ? "" : " | ") + line;
    return all;
}

std::string EndedLine(bool trayIcon, bool watching, bool timerArmed) {
    // For example, EndedLine(true, false, true) gives "ended: tray icon present, watch closed,
    // timer armed".
    return std::string("ended: tray icon ") + (trayIcon ? "present" : "removed") + ", watch " +
           (watching ? "open" : "closed") + ", timer " + (timerArmed ? "armed" : "disarmed");
}

} // namespace behaviour
