#include "SuiteSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

using controller::Control;
namespace fs = std::filesystem;

namespace behaviour {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

void ItemsNotCopiedAreCountedAndListedUntilARunCopiesThem(Driver& d) {
    d.newWindow();
    d.takeMessages();
    const std::string source = MakeSource(d, "source");
    const std::string destination = d.folder("destination");
    Write(PathOf(source) / "taken" / "file.txt", "file");
    // A file stands where the copy of the folder "taken" must go.
    Write(PathOf(destination) / "taken", "in the way");
    d.setText(Control::txtSource, source);
    d.setText(Control::txtDestination, destination);

    std::vector<std::string> seenDuringRuns;
    d.onPendingEvents([&] { seenDuringRuns.push_back(d.statusText() + "|" + d.notCopied()); });
    d.clickStart();
    d.onPendingEvents({});

    ASSERT_FALSE(seenDuringRuns.empty());
    // During a run: "Backing up..." with its progress after it, and no list yet.
    for (const std::string& seen : seenDuringRuns) {
        EXPECT_EQ(seen.rfind("Backing up...", 0), 0u) << seen;
        EXPECT_EQ(seen.back(), '|') << seen;
    }
    EXPECT_EQ(d.statusText(), "Complete. 1 item not copied.");
    const std::string separator(1, char(fs::path::preferred_separator));
    const std::string taken = separator + "taken" + separator;
    EXPECT_NE(d.notCopied().find(taken + ": exists and is not a folder"), std::string::npos)
        << d.notCopied();
    EXPECT_TRUE(BackedUp(destination)); // the rest was copied all the same

    ASSERT_TRUE(fs::remove(PathOf(destination) / "taken"));
    d.tickNow();
    EXPECT_EQ(d.statusText(), "Complete.");
    EXPECT_EQ(d.notCopied(), "");
    EXPECT_TRUE(fs::exists(PathOf(destination) / "taken" / "file.txt"));
}

void TheListShowsThirtyAndCountsTheRest(Driver& d) {
    d.newWindow();
    const std::string source = d.folder("source");
    const std::string destination = d.folder("destination");
    // Names that read as markup where a list is shown as rich text: shown as they are.
    for (int i = 0; i < 35; ++i) {
        const std::string name = (i < 10 ? "&lt;b&gt;0" : "&lt;b&gt;") + std::to_string(i);
        d.folder("source/" + name);
        Write(PathOf(destination) / name, "in the way");
    }
    d.setText(Control::txtSource, source);
    d.setText(Control::txtDestination, destination);
    d.tickNow();

    EXPECT_EQ(d.statusText(), "Complete. 35 items not copied.");
    const std::vector<std::string> lines = Lines(d.notCopied());
    ASSERT_EQ(lines.size(), 31u) << d.notCopied();
    // Paths as the host writes them: "/" on Linux, "\\" on Windows.
    const std::regex item(
        "^.*[/\\\\]destination[/\\\\]&lt;b&gt;\\d\\d[/\\\\]: exists and is not a folder$");
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], item)) << lines[i];
    EXPECT_EQ(lines[30], "... and 5 more.");
}

void ATickWithAFolderTextEmptyFindsNothingToCopy(Driver& d) {
    d.newWindow();
    d.takeMessages();
    const std::string source = MakeSource(d, "source");
    const std::string destination = d.folder("destination");
    const struct {
        std::string source;
        std::string destination;
    } cases[] = {{"", ""}, {source, ""}, {"", destination}};
    for (const auto& run : cases) {
        SCOPED_TRACE(run.source + " -> " + run.destination);
        d.setText(Control::txtSource, run.source);
        d.setText(Control::txtDestination, run.destination);
        d.tickNow();
        EXPECT_EQ(d.statusText(), "Complete.");
        EXPECT_EQ(d.notCopied(), "");
    }
    EXPECT_TRUE(Tree(destination).empty());
    EXPECT_EQ(Tree(source), (std::vector<std::string>{"sub", "sub/inner.txt", "top.txt"}));
    const std::vector<std::string> messages = d.takeMessages();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
}

} // namespace behaviour
