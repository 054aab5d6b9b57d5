// Copies no more readable than their source: permissions brought to the source's without a
// copy, folders private until filled, folders another user put in the way left alone, and
// what a vanished folder or a copy of a user's file with a temporary name amounts to.
#include "TestTree.h"

#include "engine/FileSync.h"
#include "platform/TemporaryName.h"

#include <sys/wait.h>

using namespace FileSync;
using namespace platform;

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_ino;
}

std::string reasons(const std::vector<NotCopied>& items) {
    std::string out;
    for (const auto& i : items)
        out += i.path + ": " + i.reason + "\n";
    return out;
}

// Tightened or widened on either side after the backup: the copies follow the source, and
// only their permissions change.
TEST(PrivateCopies, PermissionsFollowTheSourceWithoutCopyingAgain) {
    TestTree t;
    t.file("src/tightened", "t");
    t.file("src/widened-copy", "w");
    t.file("src/folder/inner", "i");
    ::chmod(t.path("src/tightened").c_str(), 0644);
    ::chmod(t.path("src/widened-copy").c_str(), 0640);
    ::chmod(t.path("src/folder/inner").c_str(), 0644);
    ::chmod(t.path("src/folder").c_str(), 0755);
    SyncReport first;
    SyncFolder(t.path("src"), t.path("dst"), &first);
    ASSERT_EQ(first.filesCopied, 3u);
    EXPECT_EQ(modeOf(t.path("dst/folder")), 0755u);
    EXPECT_EQ(modeOf(t.path("dst/widened-copy")), 0640u);

    ::chmod(t.path("src/tightened").c_str(), 0600);
    ::chmod(t.path("src/folder/inner").c_str(), 0600);
    ::chmod(t.path("src/folder").c_str(), 0700);
    ::chmod(t.path("dst/widened-copy").c_str(), 0666);
    const ino_t copy = inodeOf(t.path("dst/tightened"));
    for (int run = 0; run < 2; ++run) {
        SyncReport report;
        SyncFolder(t.path("src"), t.path("dst"), &report);
        EXPECT_EQ(report.filesCopied, 0u);
        EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
        EXPECT_EQ(modeOf(t.path("dst/tightened")), 0600u);
        EXPECT_EQ(modeOf(t.path("dst/folder/inner")), 0600u);
        EXPECT_EQ(modeOf(t.path("dst/folder")), 0700u);
        EXPECT_EQ(modeOf(t.path("dst/widened-copy")), 0640u);
        EXPECT_EQ(inodeOf(t.path("dst/tightened")), copy);
    }
    // A dry run changes nothing.
    ::chmod(t.path("src/tightened").c_str(), 0400);
    RunOptions dryRun;
    dryRun.dryRun = true;
    SyncReport dry;
    SyncFolder(t.path("src"), t.path("dst"), &dry, {.options = dryRun});
    EXPECT_EQ(modeOf(t.path("dst/tightened")), 0600u);
}

// Watches the modes of the destination folders while files are copied into them.
class ModesDuringCopies : public FileSystem {
  public:
    CopyResult copyEntry(const Folder& src, const std::string& name, const FileFacts& listed,
                         const Folder& dst, const CopyInto& into,
                         const CopyProgress& progress) override {
        FileFacts folder;
        folderFacts(dst, folder);
        modes.insert(folder.attributes);
        return FileSystem::copyEntry(src, name, listed, dst, into, progress);
    }
    std::set<std::uint32_t> modes;
};

TEST(PrivateCopies, AFolderMadeByARunIsPrivateUntilItIsFilled) {
    TestTree t;
    t.file("src/top", "t");
    t.file("src/open/f", "f");
    t.file("src/open/deeper/g", "g");
    for (const char* folder : {"src", "src/open", "src/open/deeper"})
        ::chmod(t.path(folder).c_str(), 0755);
    ModesDuringCopies watching;
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &watching});
    EXPECT_EQ(report.filesCopied, 3u);
    EXPECT_EQ(watching.modes, std::set<std::uint32_t>{0700});
    for (const char* folder : {"dst", "dst/open", "dst/open/deeper"})
        EXPECT_EQ(modeOf(t.path(folder)), 0755u) << folder;
}

constexpr uid_t kOtherUser = 64202;

// Puts another user's folder, open to all, in place of each folder the run makes, as he
// could in a destination everyone may write to.
class SwapsNewFolders : public FileSystem {
  public:
    std::error_code makeSubfolder(const Folder& parent, const std::string& name,
                                  std::uint32_t attributes) override {
        if (auto ec = FileSystem::makeSubfolder(parent, name, attributes))
            return ec;
        const int fd = int(parent.handle());
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        ::mkdirat(fd, name.c_str(), 0777);
        ::fchmodat(fd, name.c_str(), 0777, 0);
        ::fchownat(fd, name.c_str(), kOtherUser, kOtherUser, AT_SYMLINK_NOFOLLOW);
        return {};
    }
};

TEST(PrivateCopies, AFolderAnotherUserCouldHavePutThereIsNotWrittenInto) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another user's folder needs root";
    const std::string refused = "this destination folder belongs to another user who could read "
                                "what is written into it: nothing is copied into it";
    struct Case {
        const char* what;
        bool swap;
        mode_t existing; // 0: none, the run makes the folder
        bool written;
    };
    for (const Case& c :
         {Case{"swapped in after it was made", true, 0, false},
          Case{"there before, writable by all", false, 0777, false},
          Case{"there before, a team folder its group may write into", false, 02775, true},
          Case{"there before, writable by its owner alone", false, 0755, true}}) {
        SCOPED_TRACE(c.what);
        TestTree t;
        t.file("src/top", "t");
        t.file("src/sub/secret", "s");
        t.folder("dst");
        if (c.existing) {
            const std::string sub = t.folder("dst/sub");
            ::chown(sub.c_str(), kOtherUser, kOtherUser);
            ::chmod(sub.c_str(), c.existing);
        }
        SwapsNewFolders swapping;
        FileSystem plain;
        SyncReport report;
        SyncFolder(t.path("src"), t.path("dst"), &report,
                   {.fs = c.swap ? static_cast<FileSystem*>(&swapping) : &plain});
        EXPECT_EQ(TestTree::read(t.path("dst/top")), "t");
        EXPECT_EQ(fs::exists(t.path("dst/sub/secret")), c.written);
        if (c.written) {
            EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
        } else {
            ASSERT_EQ(report.notCopied.size(), 1u) << reasons(report.notCopied);
            EXPECT_EQ(report.notCopied[0].path, t.path("dst/sub") + "/");
            EXPECT_EQ(report.notCopied[0].reason, refused);
        }
    }
}

// Lists a folder that is gone by the time the walk enters it.
class VanishingFolder : public FileSystem {
  public:
    std::error_code listFolder(const Folder& folder, std::vector<Entry>& out) override {
        auto ec = FileSystem::listFolder(folder, out);
        FileFacts facts;
        if (!ec && !stat(folder, "kept", facts))
            out.push_back({"vanished", EntryKind::Folder});
        return ec;
    }
};

TEST(PrivateCopies, AFolderDeletedDuringTheRunHasNothingLeftToBackUp) {
    TestTree t;
    t.file("src/kept", "k");
    VanishingFolder vanishing;
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &vanishing});
    EXPECT_EQ(TestTree::read(t.path("dst/kept")), "k");
    EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
}

// A user's file may have the name of a temporary file whose writer is dead. Once it is gone
// from the source, its copy is the only one left, and no run may take it for a leftover.
TEST(PrivateCopies, ACopyWithATemporaryNameOutlivesItsSource) {
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    TemporaryOwner dead = CurrentTemporaryOwner();
    dead.process = std::uint64_t(child);
    const std::string name = MakeTemporaryName(dead, 7);

    TestTree t;
    t.file("src/" + name, "the user's only copy soon");
    ::chmod(t.path("src/" + name).c_str(), 0600); // as private as a temporary file
    SyncReport first;
    SyncFolder(t.path("src"), t.path("dst"), &first);
    ASSERT_EQ(first.filesCopied, 1u);
    fs::remove(t.path("src/" + name));
    SyncReport second;
    SyncFolder(t.path("src"), t.path("dst"), &second);
    EXPECT_EQ(TestTree::read(t.path("dst/" + name)), "the user's only copy soon");
}

} // namespace
