// Backups of one user into a destination other users share: who may read the copies, and
// what the user is told when another user's file stands in the way. Run as two throw-away
// users (numbers no account uses) through setpriv, which needs root.
#include "RunProgram.h"
#include "TestTree.h"

#include <sys/stat.h>

namespace {

using Outcome = testsupport::ProgramOutcome;

constexpr uid_t kUser = 64201, kOtherUser = 64202;
constexpr gid_t kUserGroup = 64301, kHr = 64302, kStaff = 64303;

bool canRunAsOthers() {
    return ::geteuid() == 0 && fs::exists("/usr/bin/setpriv");
}

// pellmora-sync as `kUser`, a member of `groups` besides his own.
Outcome runSyncAsUser(const std::vector<gid_t>& groups, const std::vector<std::string>& args) {
    std::string list;
    for (gid_t g : groups)
        list += (list.empty() ? "" : ",") + std::to_string(g);
    std::vector<std::string> all = {"--reuid=" + std::to_string(kUser),
                                    "--regid=" + std::to_string(kUserGroup)};
    all.push_back(list.empty() ? "--clear-groups" : "--groups=" + list);
    all.push_back(PELLMORA_SYNC);
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::RunProgram("/usr/bin/setpriv", all);
}

struct Owned {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool operator==(const Owned&) const = default;
};

Owned ownedOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return {st.st_uid, st.st_gid, st.st_mode & 0777};
}

std::ostream& operator<<(std::ostream& out, const Owned& o) {
    return out << o.owner << ":" << o.group << " 0" << std::oct << o.mode << std::dec;
}

void own(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), owner, group), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The source's group where its user may give it, and else no group access at all: never
// the group of the shared folder with the source's group bits.
TEST(SharedDestination, CopiesTakeTheSourcesGroupOrLoseTheGroupsAccess) {
    if (!canRunAsOthers())
        GTEST_SKIP() << "running as other users needs root and setpriv";
    struct Case {
        const char* what;
        std::vector<gid_t> groups;
        Owned file, folder;
    };
    for (const Case& c :
         {Case{"a member of the source's group",
               {kHr, kStaff},
               {kUser, kHr, 0640},
               {kUser, kHr, 0750}},
          Case{"not a member of it", {kStaff}, {kUser, kStaff, 0600}, {kUser, kStaff, 0700}}}) {
        SCOPED_TRACE(c.what);
        TestTree t;
        ::chmod(t.path().c_str(), 0755);
        const std::string src = t.folder("src"), file = t.file("src/report", "salaries"),
                          folder = t.folder("src/private"),
                          inner = t.file("src/private/plan", "plans");
        own(src, kUser, kUserGroup, 0755);
        own(file, kUser, kHr, 0640);
        own(folder, kUser, kHr, 0750);
        own(inner, kUser, kHr, 0640);
        // A shared folder whose new entries take its group.
        const std::string shared = t.folder("shared");
        own(shared, 0, kStaff, 02777);

        const Outcome run = runSyncAsUser(c.groups, {"-q", src, shared + "/backup"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ownedOf(shared + "/backup/report"), c.file);
        EXPECT_EQ(ownedOf(shared + "/backup/private/plan"), c.file);
        EXPECT_EQ(ownedOf(shared + "/backup/private"), c.folder);

        // A copy made by an earlier run, in the shared folder's group, is mended without
        // being copied again.
        own(shared + "/backup/report", kUser, kStaff, 0640);
        const Outcome mend = runSyncAsUser(c.groups, {src, shared + "/backup"});
        EXPECT_EQ(mend.out, "Copied 0 files (0 bytes).\n") << mend.err;
        EXPECT_EQ(ownedOf(shared + "/backup/report"), c.file);
    }
}

// A folder already in the destination and not the user's own is written into when root owns
// it (root reads everything anyway, and a volume mounted by root with fixed ownership shows
// every folder as root's, open to all) or when only its owner and group may write into it;
// not when any user may.
TEST(SharedDestination, AnEnteredFolderIsWrittenIntoUnlessAnyUserMayWriteIntoIt) {
    if (!canRunAsOthers())
        GTEST_SKIP() << "running as other users needs root and setpriv";
    struct Case {
        const char* what;
        Owned folder;
        bool written;
    };
    for (const Case& c :
         {Case{"root's, open to all", {0, 0, 0777}, true},
          Case{"another user's team folder", {kOtherUser, kStaff, 02775}, true},
          Case{"another user's, open to all", {kOtherUser, kOtherUser, 0777}, false}}) {
        SCOPED_TRACE(c.what);
        TestTree t;
        ::chmod(t.path().c_str(), 0755);
        const std::string src = t.folder("src"), sub = t.folder("src/sub"),
                          file = t.file("src/sub/notes", "mine");
        own(src, kUser, kUserGroup, 0755);
        own(sub, kUser, kUserGroup, 0755);
        own(file, kUser, kUserGroup, 0644);
        const std::string shared = t.folder("shared"), entered = t.folder("shared/sub");
        own(shared, kUser, kUserGroup, 0755);
        own(entered, c.folder.owner, c.folder.group, c.folder.mode);

        const Outcome run = runSyncAsUser({kStaff}, {"-q", src, shared});
        EXPECT_EQ(run.exitCode, c.written ? 0 : 1) << run.err;
        EXPECT_EQ(fs::exists(entered + "/notes"), c.written);
        if (!c.written) {
            EXPECT_NE(run.err.find("this destination folder belongs to another user"),
                      std::string::npos)
                << run.err;
        }
    }
}

// Another user's link under a file's name in a sticky shared folder cannot be replaced: the
// user is told so, not that the destination cannot hold the name.
TEST(SharedDestination, AnotherUsersEntryInAStickyFolderIsNamedAsTheReason) {
    if (!canRunAsOthers())
        GTEST_SKIP() << "running as other users needs root and setpriv";
    TestTree t;
    ::chmod(t.path().c_str(), 0755);
    const std::string src = t.folder("src"), file = t.file("src/notes", "mine", 2000);
    own(src, kUser, kUserGroup, 0755);
    own(file, kUser, kUserGroup, 0644);
    const std::string shared = t.folder("shared");
    own(shared, 0, 0, 01777);
    ASSERT_EQ(::symlink("/etc/hostname", (shared + "/notes").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/notes").c_str(), kOtherUser, kOtherUser), 0);
    TestTree::setTime(shared + "/notes", 1000); // older than the source: due for a copy

    const Outcome run = runSyncAsUser({}, {"-q", src, shared});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "pellmora-sync: not copied: source " + file +
                           ": another user's file is in the way in the destination and cannot "
                           "be replaced (Operation not permitted)\n");
    EXPECT_EQ(fs::read_symlink(shared + "/notes"), "/etc/hostname");
}

} // namespace
