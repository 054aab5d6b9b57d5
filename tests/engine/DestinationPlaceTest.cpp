// Where a run may write: never into a folder that holds the source, and never onto a
// volume other than the one the destination was backed up onto (a disk unplugged, its
// mount point left behind).
#include "LoopVolume.h"
#include "TestTree.h"

#include "engine/BackupDisks.h"
#include "engine/FileSync.h"

#include <cstdlib>

using namespace FileSync;

namespace {

// openFolder returns an error code, so a falsy result means the folder opened. The returned string
// is the host's volume id for it.
std::string volumeOf(const std::string& path) {
    platform::Folder folder;
    EXPECT_FALSE(platform::HostFileSystem().openFolder(path, folder)) << path;
    return platform::HostFileSystem().volumeOf(folder);
}

// Each case puts the source inside the destination, including through a trailing separator and a
// symlink to "home".
TEST(DestinationPlace, AFolderThatHoldsTheSourceIsNeverWritten) {
    TestTree t;
    t.file("home/notes.txt", "the user's own notes", 1'500'000'000);
    t.file("home/Documents/notes.txt", "newer notes elsewhere", 1'600'000'000);
    t.file("home/Documents/sub/deep.txt", "deep");
    t.file("home/a/b/c.txt", "c");
    ASSERT_EQ(::symlink(t.path("home").c_str(), t.path("home-link").c_str()), 0);
    // Every run must be refused with a single notCopied entry naming the destination as given. No
    // name under "home" may change.
    struct Case {
        const char *source, *destination;
    } cases[] = {{"home/Documents", "home"},
                 {"home/Documents", "home/"},
                 {"home/a/b", "home"},
                 {"home/Documents", "home-link"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " into " + c.destination);
        const std::vector<std::string> before = TestTree::names(t.path("home"));
        SyncReport report;
        SyncFolder(t.path(c.source), t.path(c.destination), &report);
        EXPECT_EQ(report.problem, RunProblem::SourceInsideDestination);
        EXPECT_EQ(report.filesCopied, 0u);
        ASSERT_EQ(report.notCopied.size(), 1u);
        EXPECT_EQ(report.notCopied[0].path, t.path(c.destination));
        EXPECT_EQ(TestTree::read(t.path("home/notes.txt")), "the user's own notes");
        EXPECT_EQ(TestTree::names(t.path("home")), before);
        EXPECT_TRUE(report.destinationVolume.empty()) << "nothing to remember of a refused run";
    }
}

// The volume the destination was backed up onto, against where it is now; the host's
// volume of the test's tree stands for the system disk.
TEST(DestinationPlace, AnotherVolumeThanTheRememberedOneIsNeitherMadeNorWritten) {
    TestTree t;
    t.file("src/a.txt", "a");
    // The volume of the test tree, stood for here as the system disk. It must not be empty, so the
    // "nothing remembered" case differs from the "here" case.
    const std::string here = volumeOf(t.path());
    ASSERT_FALSE(here.empty());
    t.folder("there");
    // A remembered volume of "uuid:the-backup-disk" matches no host volume, so those runs must
    // make and write nothing. Remembering "here" or nothing lets the run write and reports "here".
    struct Case {
        const char* name;
        const char* destination;
        std::string expected;
        bool written;
    } cases[] = {
        {"the folder, on another volume", "there", "uuid:the-backup-disk", false},
        {"written with a separator", "there/", "uuid:the-backup-disk", false},
        {"missing, its mount point left", "there/Backup", "uuid:the-backup-disk", false},
        {"missing on a disk that is gone", "gone/Backup", "uuid:the-backup-disk", false},
        {"on the remembered volume", "there", here, true},
        {"missing on the remembered volume", "there/made", here, true},
        {"nothing remembered yet", "new", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.expectedVolume = c.expected;
        SyncReport report;
        // Only the options member of the run's settings is given.
        SyncFolder(t.path("src"), t.path(c.destination), &report, {.options = options});
        const std::string destination = t.path(c.destination);
        if (c.written) {
            EXPECT_EQ(report.problem, RunProblem::None);
            EXPECT_EQ(TestTree::read(destination + "/a.txt"), "a");
            EXPECT_EQ(report.destinationVolume, here);
            continue;
        }
        EXPECT_EQ(report.problem, RunProblem::DestinationNotConnected);
        EXPECT_EQ(report.filesCopied, 0u);
        EXPECT_FALSE(fs::exists(destination + "/a.txt"));
        // Even a missing destination under "there" is not created when the volume is wrong.
        EXPECT_FALSE(fs::exists(t.path("there/Backup")));
        // The problem folder is reported without its trailing separator.
        std::string named = c.destination;
        if (named.back() == '/')
            named.pop_back();
        EXPECT_EQ(report.problemFolder, t.path(named)) << "the folder as the user reads it";
        EXPECT_TRUE(report.destinationVolume.empty());
    }
}

// A disk that came back under another drive letter: what the host says of where the volume
// is mounted now decides, whatever this host is.
class MountedAt : public platform::FileSystem {
  public:
    // Reports mount points only for the volume "guid:stick"; any other volume has none.
    explicit MountedAt(std::vector<std::string> places) : places_(std::move(places)) {}
    std::vector<std::string> mountPointsOf(const std::string& volume) override {
        return volume == "guid:stick" ? places_ : std::vector<std::string>{};
    }

  private:
    std::vector<std::string> places_;
};

// A drive-letter destination moves to the one drive-letter root where its volume is now mounted,
// with backslashes in the result. It does not move when the volume is still at its own letter
// (matched ignoring case), is mounted at no letter, or is unknown. It also does not move when the
// destination has no drive letter.
TEST(DestinationPlace, ABackupFollowsItsDiskToAnotherDriveLetter) {
    struct Case {
        const char* destination;
        std::vector<std::string> mountedAt;
        const char* volume;
        std::string followed;
    } cases[] = {
        {"E:\\Backup\\Pictures", {"F:\\"}, "guid:stick", "F:\\Backup\\Pictures"},
        {"e:/Backup", {"C:\\mnt\\stick\\", "G:\\"}, "guid:stick", "G:\\Backup"},
        {"E:\\Backup", {"F:\\", "e:\\"}, "guid:stick", ""},     // still on its letter too
        {"E:\\Backup", {}, "guid:stick", ""},                   // not connected at all
        {"E:\\Backup", {"C:\\mnt\\stick\\"}, "guid:stick", ""}, // on no letter
        {"E:\\Backup", {"F:\\"}, "", ""},                       // no disk remembered
        {"/media/stick/Backup", {"F:\\"}, "guid:stick", ""},    // no drive letter to follow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        MountedAt fs(c.mountedAt);
        EXPECT_EQ(MovedDestination(c.destination, c.volume, fs), c.followed);
    }
}

TEST(DestinationPlace, AnUnpluggedDiskIsToldFromAFolderToMake) {
    TestTree t;
    LoopVolume stick(t, "usb");
    // Without root or loop devices the volume cannot exist, so the test is skipped.
    if (!stick.why().empty())
        GTEST_SKIP() << stick.why();
    t.file("src/a.txt", "first");
    const std::string backup = stick.path() + "/Backup";

    SyncReport first;
    SyncFolder(t.path("src"), backup, &first);
    ASSERT_EQ(first.problem, RunProblem::None);
    // The first run's reported volume is what later runs are told to expect.
    const std::string disk = first.destinationVolume;
    EXPECT_FALSE(disk.empty());
    EXPECT_NE(disk, volumeOf(t.path()));

    RunOptions options;
    options.expectedVolume = disk;
    // After unmounting, the mount point is an empty folder on the tree's own disk. A run writing
    // there would land on the system disk.
    stick.unmount();
    t.file("src/b.txt", "second");
    SyncReport unplugged;
    SyncFolder(t.path("src"), backup, &unplugged, {.options = options});
    EXPECT_EQ(unplugged.problem, RunProblem::DestinationNotConnected);
    EXPECT_EQ(unplugged.problemFolder, backup);
    EXPECT_TRUE(TestTree::names(stick.path()).empty()) << "nothing made on the system disk";

    // Another volume mounted in its place, holding a folder of that name, is not it either.
    ASSERT_EQ(std::system(("mount -t tmpfs pellmora-test '" + stick.path() + "'").c_str()), 0);
    // The folder is made on the tmpfs, so the path exists but lies on the wrong volume.
    fs::create_directory(backup);
    SyncReport impostor;
    SyncFolder(t.path("src"), backup, &impostor, {.options = options});
    // Unmounted before the check so the loop volume can be mounted again below.
    std::system(("umount '" + stick.path() + "'").c_str());
    EXPECT_EQ(impostor.problem, RunProblem::DestinationNotConnected);

    // Once the same volume is back, the run proceeds, reports that volume and copies the file
    // added while it was gone.
    ASSERT_TRUE(stick.mount());
    SyncReport back;
    SyncFolder(t.path("src"), backup, &back, {.options = options});
    EXPECT_EQ(back.problem, RunProblem::None);
    EXPECT_EQ(back.destinationVolume, disk);
    EXPECT_EQ(TestTree::read(backup + "/b.txt"), "second");
}

} // namespace
