// Versions of replaced files: kept by every run, listed, brought back, expired, and the
// alarm for a run that replaced much of a tree.
#include "LoopVolume.h"
#include "TestTree.h"

#include "engine/FileSync.h"
#include "engine/VersionFolders.h"
#include "engine/Versions.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

using namespace FileSync;
using namespace platform;

namespace {

// Seconds in a day. Used to age run folders, and for expiry limits, which RemoveExpiredVersions
// takes in days.
constexpr std::int64_t kDay = 24 * 60 * 60;

// Puts each item on its own line as "path: reason", so a failed expectation shows why each file
// was left. An empty list gives an empty string.
std::string reasons(const std::vector<NotCopied>& items) {
    std::string out;
    for (const auto& i : items)
        out += i.path + ": " + i.reason + "\n";
    return out;
}

// A run folder's name for `at`, as a run would make it.
std::string runName(std::int64_t at) {
    return detail::RunFolderName(at);
}

// Plants a version of `path` kept at `at` in the destination's versions folder.
void plantVersion(const TestTree& t, const std::string& destination, std::int64_t at,
                  const std::string& path, const std::string& content) {
    // Writes straight into the versions folder without a sync run. The planted file gets
    // TestTree::file's default modification time; `at` is carried only by the run folder's name.
    t.file(destination + "/.pellmora-versions/" + runName(at) + "/" + path, content);
}

// Every file below `root`, by its path, with its content.
std::map<std::string, std::string> contents(const std::string& root) {
    // Keys are paths relative to root, so trees under different roots compare equal when their
    // layouts and file contents match. Folders themselves do not appear, so an empty folder leaves
    // no trace.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[fs::relative(e.path(), root).string()] = TestTree::read(e.path().string());
    return out;
}

TEST(RunFolderNames, ReadBackAsTheirTimeAndNothingElseIsTakenForOne) {
    const std::int64_t at = 1'790'000'000;
    EXPECT_EQ(detail::RunFolderTime(detail::RunFolderName(at)), at);
    // The second argument gives another name for the same time, and the test expects it to read
    // back as that time too.
    EXPECT_EQ(detail::RunFolderTime(detail::RunFolderName(at, 2)), at);
    EXPECT_EQ(detail::RunFolderTime(detail::RunFolderName(at, 12)), at);
    // Each of these must read as no time: a bracketed 1, a zero-padded or non-numeric suffix,
    // trailing text, a name without seconds, month 13, hour 25, an underscore separator, a plain
    // file name and the empty name.
    for (const char* foreign :
         {"2026-12-17 20.05.31 (1)", "2026-12-17 20.05.31 (02)", "2026-12-17 20.05.31 (x)",
          "2026-12-17 20.05.31x", "2026-12-17 20.05", "2026-13-17 20.05.31", "2026-12-17 25.05.31",
          "2026-12-17_20.05.31", "notes.txt", ""})
        EXPECT_FALSE(detail::RunFolderTime(foreign)) << foreign;
}

TEST(KeepingVersions, EachReplacedFileIsKeptWithItsTimesAndTheRunCountsWhatItCompared) {
    TestTree t;
    t.file("src/a.txt", "a1", 1000);
    t.file("src/same.txt", "same", 1000);
    t.file("src/sub/b.txt", "b1", 1000);
    ASSERT_EQ(::symlink("a.txt", t.path("src/link").c_str()), 0);
    TestTree::setTime(t.path("src/link"), 1000);
    SyncFolder(t.path("src"), t.path("dst"));

    t.file("src/a.txt", "a2", 2000);
    t.file("src/sub/b.txt", "b2-longer", 2000);
    t.file("src/new.txt", "new", 2000);
    fs::remove(t.path("src/link"));
    ASSERT_EQ(::symlink("sub/b.txt", t.path("src/link").c_str()), 0);
    TestTree::setTime(t.path("src/link"), 2000);
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
    EXPECT_EQ(report.filesCompared, 4u); // a.txt, same.txt, sub/b.txt, link; new.txt is new
    // Three replacements: a.txt, sub/b.txt and the retargeted link. same.txt is unchanged and is
    // only compared.
    EXPECT_EQ(report.filesReplaced, 3u);
    ASSERT_FALSE(report.versionsFolder.empty());
    // The run folder sits directly inside the destination's versions folder, one level down.
    EXPECT_EQ(fs::path(report.versionsFolder).parent_path(), t.path("dst/.pellmora-versions"));
    EXPECT_EQ(TestTree::read(report.versionsFolder + "/a.txt"), "a1");
    // The kept copy carries its old modification time of 1000, not the time at which it was kept.
    EXPECT_EQ(TestTree::mtime(report.versionsFolder + "/a.txt"), 1000);
    EXPECT_EQ(TestTree::read(report.versionsFolder + "/sub/b.txt"), "b1");
    // The link is kept as a link with its old target, not as the file it pointed to.
    EXPECT_EQ(fs::read_symlink(report.versionsFolder + "/link"), "a.txt");
    EXPECT_EQ(TestTree::read(t.path("dst/a.txt")), "a2");
    EXPECT_EQ(contents(report.versionsFolder).size(), 2u); // and the link: nothing else

    // A run that replaces nothing makes no run folder; the versions folder is not backed up.
    SyncReport quiet;
    SyncFolder(t.path("src"), t.path("dst"), &quiet);
    EXPECT_TRUE(quiet.versionsFolder.empty());
    EXPECT_EQ(quiet.filesReplaced, 0u);
    // Five compared, now that new.txt is in the destination too: a.txt, same.txt, sub/b.txt, link
    // and new.txt.
    EXPECT_EQ(quiet.filesCompared, 5u);
    // Still only the second run's folder, because the quiet run added none.
    EXPECT_EQ(TestTree::names(t.path("dst/.pellmora-versions")).size(), 1u);
}

TEST(KeepingVersions, ASourceEntryNamedAsTheVersionsFolderIsSkippedAndNeverMixedIn) {
    TestTree t;
    t.file("src/.pellmora-versions/2020-01-01 00.00.00/x", "source's own");
    t.file("src/f", "f1", 1000);
    SyncFolder(t.path("src"), t.path("dst"));
    t.file("src/f", "f2", 2000);
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report);
    // Exactly one skip: the source's folder bearing the versions folder's name, reported by its
    // full source path.
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].path, t.path("src") + "/.pellmora-versions");
    EXPECT_EQ(report.skipped[0].reason, "has the name of the folder the destination keeps "
                                        "earlier versions in, and is not backed up");
    // The destination's versions folder holds only the folder this run made. So the source's own
    // run folder was neither copied in nor merged, and the first sync made no run folder.
    EXPECT_EQ(TestTree::names(t.path("dst/.pellmora-versions")),
              std::vector<std::string>{fs::path(report.versionsFolder).filename().string()});
    // A dry run keeps nothing and makes nothing.
    t.file("src/f", "f3", 3000);
    SyncReport dry;
    RunOptions dryRun;
    dryRun.dryRun = true;
    // Only the options member of the last argument is set. The other members keep their defaults.
    SyncFolder(t.path("src"), t.path("dst"), &dry, {.options = dryRun});
    EXPECT_TRUE(dry.versionsFolder.empty());
    // Still one run folder, though f changed again and a real run would have kept f2.
    EXPECT_EQ(TestTree::names(t.path("dst/.pellmora-versions")).size(), 1u);
}

// A volume whose versions folder cannot be made: its name refused, or no room left.
class RefusingVersions : public FileSystem {
  public:
    // Set by the test before the run, and returned instead of making the versions folder.
    std::error_code refusal;
    std::error_code makeSubfolder(const Folder& parent, const std::string& name,
                                  std::uint32_t attributes) override {
        // Only the versions folder is refused. Every other subfolder request goes to the base
        // class, so the rest of the destination tree can still be built.
        if (name == kVersionsFolderName)
            return refusal;
        return FileSystem::makeSubfolder(parent, name, attributes);
    }
};

TEST(KeepingVersions, ADestinationThatCannotKeepThemReportsEachFileAndReplacesNone) {
    // Two kinds of refusal: a rejected name and a full device. The test expects only the second to
    // mark the whole run.
    for (auto refusal : {std::errc::invalid_argument, std::errc::no_space_on_device}) {
        TestTree t;
        t.file("src/a", "a1", 1000);
        t.file("src/b", "b1", 1000);
        SyncFolder(t.path("src"), t.path("dst"));
        t.file("src/a", "a2", 2000);
        t.file("src/b", "b2", 2000);
        t.file("src/c", "c", 2000);
        RefusingVersions volume;
        volume.refusal = std::make_error_code(refusal);
        SyncReport report;
        // Only this run uses the refusing volume. The first sync ran without it, so the
        // destination already holds a1 and b1.
        SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &volume});
        // Since the earlier copy could not be kept, the replacement is refused and the old content
        // stays.
        EXPECT_EQ(TestTree::read(t.path("dst/a")), "a1");
        EXPECT_EQ(TestTree::read(t.path("dst/b")), "b1");
        EXPECT_EQ(TestTree::read(t.path("dst/c")), "c"); // a new file replaces nothing
        // One entry each for a and b. c had no earlier copy to keep, so it is not listed.
        ASSERT_EQ(report.notCopied.size(), 2u) << reasons(report.notCopied);
        for (const auto& item : report.notCopied)
            EXPECT_TRUE(item.reason.starts_with("not replaced: its earlier copy could not be "
                                                "kept in the destination's versions folder ("))
                << item.reason;
        EXPECT_EQ(report.filesReplaced, 0u);
        // A full device becomes a run-level problem. A rejected name is reported only per file,
        // leaving the run's problem as None.
        EXPECT_EQ(report.problem, refusal == std::errc::no_space_on_device
                                      ? RunProblem::DestinationFull
                                      : RunProblem::None);
    }
}

TEST(ListingVersions, NewestFirstWithTheirTimesAndFactsLinksNeverFollowed) {
    TestTree t;
    const std::int64_t early = 1'790'000'000, late = early + 3600;
    plantVersion(t, "dst", early, "notes.txt", "first");
    plantVersion(t, "dst", early, "letters/a.txt", "a");
    plantVersion(t, "dst", late, "notes.txt", "second!");
    // A plain file in the versions folder is not a run folder, and listing must pass over it.
    t.file("dst/.pellmora-versions/README", "not a run folder");
    t.folder("elsewhere/x");
    // A link named like a run folder points at a folder outside. The count of three below shows
    // that it is neither followed nor listed.
    ASSERT_EQ(::symlink(t.path("elsewhere").c_str(),
                        t.path("dst/.pellmora-versions/" + runName(early + 60)).c_str()),
              0);
    std::vector<KeptVersion> versions;
    // The test expects a false result; the entries come back in the out-parameter.
    ASSERT_FALSE(ListVersions(t.path("dst"), versions));
    // Newest run first: the late run's notes.txt, whose size of 7 is the length of "second!".
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0].path, "notes.txt");
    EXPECT_EQ(versions[0].keptAt, late);
    EXPECT_EQ(versions[0].facts.size, 7u);
    // Within the early run folder, the test expects letters/a.txt before notes.txt.
    EXPECT_EQ(versions[1].path, "letters/a.txt");
    EXPECT_EQ(versions[1].runFolder, runName(early));
    EXPECT_EQ(versions[2].path, "notes.txt");
    EXPECT_EQ(versions[2].keptAt, early);

    // A destination with no versions folder lists nothing without error, and the three entries
    // left from above are cleared.
    TestTree empty;
    EXPECT_FALSE(ListVersions(empty.folder("dst"), versions));
    EXPECT_TRUE(versions.empty());
}

TEST(RestoringVersions, AFileBesideItsCurrentOneOrInPlaceKeepingTheCurrentOneFirst) {
    TestTree t;
    const std::int64_t early = 1'790'000'000, late = early + 3 * 3600;
    t.file("src/notes.txt", "garbled", 1'750'000'000);
    t.file("dst/notes.txt", "garbled", 1'750'000'000);
    plantVersion(t, "dst", early, "notes.txt", "v1");
    plantVersion(t, "dst", late, "notes.txt", "v2");

    // Before the early run: the version it kept. Between the two: the later one.
    RestoreReport beside =
        RestoreVersions(t.path("src"), t.path("dst"), {.path = "notes.txt", .before = early - 100});
    // With a cutoff of early - 100, the version chosen is the earliest one kept after the cutoff.
    // That is v1 from the early run, since a run keeps the content from before it.
    ASSERT_EQ(beside.restored.size(), 1u) << reasons(beside.notRestored);
    // substr(0, 16) takes the leading part of the run folder's name. It is bracketed to mark the
    // restored copy.
    const std::string mark = " (" + detail::RunFolderName(early).substr(0, 16) + ")";
    // A restore beside the current file puts the mark before the extension, so notes.txt becomes
    // "notes (mark).txt" in the source.
    const std::string expected = t.path("src") + "/notes" + mark + ".txt";
    EXPECT_EQ(beside.restored[0], expected);
    EXPECT_EQ(TestTree::read(expected), "v1");
    EXPECT_EQ(TestTree::read(t.path("src/notes.txt")), "garbled");
    // Again: the name is taken now, so another is chosen; nothing is overwritten.
    beside =
        RestoreVersions(t.path("src"), t.path("dst"), {.path = "notes.txt", .before = early - 100});
    ASSERT_EQ(beside.restored.size(), 1u);
    // The second restore adds " (2)" after the mark, still before the extension.
    EXPECT_EQ(beside.restored[0], t.path("src") + "/notes" + mark + " (2).txt");
    EXPECT_EQ(TestTree::read(expected), "v1");

    // Read before the in-place restore so that the restored file's time can be checked to be at
    // least this.
    const std::int64_t now = std::time(nullptr);
    // A cutoff of early + 1 falls after the early run, so the late run's v2 is chosen.
    RestoreReport inPlace =
        RestoreVersions(t.path("src"), t.path("dst"),
                        {.path = "notes.txt", .before = early + 1, .place = RestorePlace::InPlace});
    ASSERT_EQ(inPlace.restored, std::vector<std::string>{t.path("src/notes.txt")})
        << reasons(inPlace.notRestored);
    EXPECT_EQ(TestTree::read(t.path("src/notes.txt")), "v2");
    // Newer than the backup's copy, so that the next run backs it up.
    EXPECT_GE(TestTree::mtime(t.path("src/notes.txt")), now);
    // The garbled file it replaced was kept first, as a version in a run folder of its own.
    std::vector<KeptVersion> versions;
    // Three versions now. The newest, versions[0], is the run folder the in-place restore made for
    // the garbled file it replaced.
    ASSERT_FALSE(ListVersions(t.path("dst"), versions));
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(
        TestTree::read(t.path("dst/.pellmora-versions/" + versions[0].runFolder + "/notes.txt")),
        "garbled");
    // The destination's own copy is untouched until the next run replaces it.
    EXPECT_EQ(TestTree::read(t.path("dst/notes.txt")), "garbled");
    SyncReport report;
    // The restored file is newer than the destination's copy, so this sync replaces it with v2.
    SyncFolder(t.path("src"), t.path("dst"), &report);
    EXPECT_EQ(TestTree::read(t.path("dst/notes.txt")), "v2");
    EXPECT_EQ(report.filesReplaced, 1u);
}

TEST(RestoringVersions, AFolderComesBackAsItWasWithFilesNeverReplacedTakenFromTheBackup) {
    TestTree t;
    const std::int64_t first = 1'790'000'000, second = first + kDay;
    for (const char* side : {"src", "dst"}) {
        t.file(std::string(side) + "/Letters/a.txt", "a-now", 1'800'000'000);
        t.file(std::string(side) + "/Letters/deep/b.txt", "b-now", 1'800'000'000);
        t.file(std::string(side) + "/Letters/same.txt", "same", 1'600'000'000);
        t.file(std::string(side) + "/other.txt", "other-now", 1'800'000'000);
    }
    plantVersion(t, "dst", first, "Letters/a.txt", "a-first");
    plantVersion(t, "dst", second, "Letters/a.txt", "a-second");
    plantVersion(t, "dst", second, "Letters/deep/b.txt", "b-second");
    plantVersion(t, "dst", first, "other.txt", "other-first");

    // As it was before the first run: a from the first run, b from the second (the
    // earliest kept after that time), same.txt from the backup itself.
    RestoreReport report =
        RestoreVersions(t.path("src"), t.path("dst"), {.path = "Letters", .before = first - 1});
    // With a cutoff of first - 1: a.txt comes from the first run, and b.txt from the second run,
    // the earliest kept after the cutoff. same.txt was never replaced and comes from the
    // destination.
    EXPECT_TRUE(report.notRestored.empty()) << reasons(report.notRestored);
    // A folder's mark comes from the requested time, first - 1, not from a run's time as in the
    // single-file case.
    const std::string marked =
        "Letters" + std::string(" (") + detail::RunFolderName(first - 1).substr(0, 16) + ")";
    // other.txt lies outside Letters, so it is not restored even though it has a version.
    EXPECT_EQ(contents(t.path("src/" + marked)),
              (std::map<std::string, std::string>{
                  {"a.txt", "a-first"}, {"deep/b.txt", "b-second"}, {"same.txt", "same"}}));
    // Restoring beside the folder leaves the source's own Letters untouched.
    EXPECT_EQ(TestTree::read(t.path("src/Letters/a.txt")), "a-now");

    // In place, into another folder: only the files that differ are written.
    report = RestoreVersions(t.path("src"), t.path("dst"),
                             {.path = "Letters/",
                              .before = second,
                              .place = RestorePlace::InPlace,
                              .toFolder = t.path("elsewhere")});
    // The trailing slash still names Letters. With toFolder set, the tree is written under
    // elsewhere, keeping its Letters prefix; a-second is the earliest kept at or after second.
    EXPECT_EQ(contents(t.path("elsewhere")),
              (std::map<std::string, std::string>{{"Letters/a.txt", "a-second"},
                                                  {"Letters/deep/b.txt", "b-second"},
                                                  {"Letters/same.txt", "same"}}));
    // Restoring in place into toFolder leaves the source folder alone.
    EXPECT_EQ(TestTree::read(t.path("src/Letters/a.txt")), "a-now");

    // A path with no version and no current copy gives one not-restored entry and nothing
    // restored.
    report = RestoreVersions(t.path("src"), t.path("dst"), {.path = "missing", .before = 0});
    EXPECT_TRUE(report.restored.empty());
    ASSERT_EQ(report.notRestored.size(), 1u);
}

TEST(ExpiringVersions, OnlyPastRunFoldersBeyondTheLimitGoAndNothingIsFollowed) {
    TestTree t;
    const std::int64_t now = std::time(nullptr);
    plantVersion(t, "dst", now - 40 * kDay, "old.txt", "old");
    plantVersion(t, "dst", now - 40 * kDay, "deep/er/old2.txt", "old2");
    plantVersion(t, "dst", now - 10 * kDay, "recent.txt", "recent");
    // A run folder named for a future time counts as not expired and is expected to stay.
    plantVersion(t, "dst", now + 400 * kDay, "future.txt", "clock was wrong");
    const std::string versions = t.path("dst/.pellmora-versions");
    const std::string expired = versions + "/" + runName(now - 40 * kDay);
    // Inside an expired run folder: a link to a folder outside, removed as a link only.
    t.file("outside/precious", "precious");
    ASSERT_EQ(::symlink(t.path("outside").c_str(), (expired + "/link").c_str()), 0);
    // Beside the run folders: a link named like an expired run folder, and a foreign file.
    ASSERT_EQ(
        ::symlink(t.path("outside").c_str(), (versions + "/" + runName(now - 50 * kDay)).c_str()),
        0);
    // A foreign file beside the run folders, whose name no run folder could have.
    t.file("dst/.pellmora-versions/someone else's.txt", "foreign");
    // A foreign folder whose name only starts like a run folder's. It must not be read as one and
    // removed.
    t.file("dst/.pellmora-versions/2020-01-01 00.00.00.bak/x", "foreign folder");

    // With a limit of 30 days, only the real 40-day-old run folder is old enough. The 10-day one
    // and the future one stay.
    const std::vector<NotCopied> left = RemoveExpiredVersions(t.path("dst"), 30, now);
    EXPECT_TRUE(left.empty()) << reasons(left);
    // Everything but the expired run folder, including the link named like an older run.
    std::vector<std::string> expected = {"2020-01-01 00.00.00.bak", runName(now - 50 * kDay),
                                         runName(now - 10 * kDay), runName(now + 400 * kDay),
                                         "someone else's.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TestTree::names(versions), expected);
    // Removing the link inside the expired folder did not reach the folder it points to.
    EXPECT_EQ(TestTree::read(t.path("outside/precious")), "precious");
    // The link named like a 50-day-old run is still a link: it was neither removed nor followed.
    EXPECT_TRUE(fs::is_symlink(versions + "/" + runName(now - 50 * kDay)));
    // 0 keeps for ever.
    EXPECT_TRUE(RemoveExpiredVersions(t.path("dst"), 0, now + 1000 * kDay).empty());
    // Nothing was removed: the same five entries remain.
    EXPECT_EQ(TestTree::names(versions).size(), expected.size());
}

TEST(ExpiringVersions, AnotherVolumeMountedInAnExpiredRunFolderIsLeftWhole) {
    TestTree t;
    const std::int64_t now = std::time(nullptr);
    plantVersion(t, "dst", now - 40 * kDay, "old.txt", "old");
    const std::string expired = "dst/.pellmora-versions/" + runName(now - 40 * kDay);
    LoopVolume volume(t, expired + "/mnt");
    // An empty why() means the volume was mounted. Otherwise the test is skipped with that reason.
    if (!volume.why().empty())
        GTEST_SKIP() << volume.why();
    t.file(expired + "/mnt/theirs.txt", "not ours");

    // The mount point is reported as left behind, which keeps the expired run folder from being
    // removed whole.
    const std::vector<NotCopied> left = RemoveExpiredVersions(t.path("dst"), 30, now);
    ASSERT_EQ(left.size(), 1u) << reasons(left);
    // Reported by its full path under the destination.
    EXPECT_EQ(left[0].path, t.path(expired + "/mnt"));
    EXPECT_EQ(TestTree::read(t.path(expired + "/mnt/theirs.txt")), "not ours");
    // The run folder's own file beside the mount is still removed.
    EXPECT_FALSE(fs::exists(t.path(expired + "/old.txt")));
}

TEST(MassChange, ThresholdsAndOneAlarmPerStretch) {
    struct Case {
        std::uint64_t compared, replaced;
        bool mass;
    };
    // The cases bound the rule from both sides. 50 of 150 counts but 50 of 151 does not, so a
    // third is the edge. 49 of 49 does not count, nor does 400 of 100000, nor 0 of 0.
    for (const Case& c : {Case{1000, 1000, true}, Case{150, 50, true}, Case{151, 50, false},
                          Case{49, 49, false}, Case{100000, 400, false}, Case{0, 0, false}}) {
        SyncReport r;
        r.filesCompared = c.compared;
        r.filesReplaced = c.replaced;
        EXPECT_EQ(IsMassChange(r), c.mass) << c.compared << " " << c.replaced;
    }
    SyncReport mass, calm;
    mass.filesCompared = mass.filesReplaced = 100;
    calm.filesCompared = 100;
    MassChangeAlarm alarm;
    // The alarm raises on the first mass run, stays quiet on the next mass run, and is rearmed by
    // a calm run so the following mass run raises again.
    EXPECT_TRUE(alarm.shouldRaise(mass));
    EXPECT_FALSE(alarm.shouldRaise(mass));
    EXPECT_FALSE(alarm.shouldRaise(calm));
    EXPECT_TRUE(alarm.shouldRaise(mass));
}

TEST(MassChange, AWholeTreeRewrittenKeepsEveryVersionRaisesOnceAndComesBackByteForByte) {
    TestTree t;
    std::map<std::string, std::string> original;
    for (int i = 0; i < 1000; ++i) {
        // Ten folders, d0 to d9, hold a hundred files each.
        const std::string path = "d" + std::to_string(i % 10) + "/f" + std::to_string(i);
        // Content length varies with i % 97, so the files differ in size as well as text.
        original[path] = "original " + std::to_string(i) + std::string(std::size_t(i % 97), 'x');
        t.file("src/" + path, original[path], 1'700'000'000);
    }
    SyncFolder(t.path("src"), t.path("dst"));
    // Read after the first full sync and before both damaging rounds. A restore to this time
    // should pick round one's kept copies, which hold the originals.
    const std::int64_t beforeDamage = std::time(nullptr);
    MassChangeAlarm alarm;
    int raised = 0;
    for (int round = 1; round <= 2; ++round) {
        // Each round sets a later modification time, so every file looks newer and is replaced.
        for (const auto& [path, content] : original)
            t.file("src/" + path, "encrypted " + std::to_string(round) + content,
                   1'700'000'000 + round * 100);
        SyncReport report;
        SyncFolder(t.path("src"), t.path("dst"), &report);
        EXPECT_EQ(report.filesReplaced, 1000u);
        EXPECT_EQ(report.filesCompared, 1000u);
        EXPECT_TRUE(IsMassChange(report));
        // Each run keeps all 1000 earlier copies in its versions folder.
        EXPECT_EQ(contents(report.versionsFolder).size(), 1000u);
        // A bool adds as 0 or 1. Round two continues the same stretch, so only round one should
        // raise.
        raised += alarm.shouldRaise(report);
    }
    EXPECT_EQ(raised, 1);

    RestoreReport restore =
        RestoreVersions(t.path("src"), t.path("dst"),
                        {.path = "", .before = beforeDamage, .place = RestorePlace::InPlace});
    EXPECT_TRUE(restore.notRestored.empty()) << reasons(restore.notRestored);
    EXPECT_EQ(restore.restored.size(), 1000u);
    // Equal to the original map, byte for byte, with no extra files left in the source.
    EXPECT_EQ(contents(t.path("src")), original);
}

} // namespace
