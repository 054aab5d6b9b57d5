// Runs that must lose nothing and skip nothing silently: the source never written, files
// whose facts cannot be read, sparse files, durability, concurrent runs, and destinations
// with rules of their own (folded names, refused names, coarse or clamped times).
#include "LoopVolume.h"
#include "TestTree.h"

#include "engine/FileSync.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include <strings.h>

using namespace FileSync;
using namespace platform;

namespace {

// Collects the paths of the reported items and sorts them, so a test can compare against a fixed
// list however the run ordered its reports.
std::vector<std::string> paths(const std::vector<NotCopied>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.path);
    std::sort(out.begin(), out.end());
    return out;
}

// Joins every item as "path: reason" on its own line; it only feeds failure messages, so a failing
// expectation shows why each item was left out.
std::string reasons(const std::vector<NotCopied>& items) {
    std::string out;
    for (const auto& i : items)
        out += i.path + ": " + i.reason + "\n";
    return out;
}

// Each case puts README files at the source's top, under proj/ and under x/proj/. A copy into the
// parent or grandparent would write one of these onto another. For source data/proj into data, the
// source's proj/README lands on data/proj/README, which is the source's own README. Three runs
// check that no run, first or later, writes the source.
TEST(SourceNeverWritten, ADestinationThatHoldsTheSourceNeverLeadsBackIntoIt) {
    struct Case {
        std::string source, destination;
        RunProblem problem;
    };
    // The source's parent and grandparent, with subfolders that map back onto the source.
    for (const Case& c : {Case{"data/proj", "data", RunProblem::SourceInsideDestination},
                          Case{"data/x/proj", "data", RunProblem::SourceInsideDestination},
                          Case{"data/proj", "data/proj", RunProblem::SameFolder}}) {
        TestTree t;
        // The three files get distinct content and times, so any overwrite of one by another shows
        // up in the reads below.
        t.file(c.source + "/README", "outer", 1'700'000'000);
        t.file(c.source + "/proj/README", "inner", 1'710'000'000);
        t.file(c.source + "/x/proj/README", "deep", 1'720'000'000);
        const auto before = TestTree::read(t.path(c.source + "/README"));
        for (int run = 0; run < 3; ++run) {
            SyncReport report;
            SyncFolder(t.path(c.source), t.path(c.destination), &report);
            EXPECT_EQ(TestTree::read(t.path(c.source + "/README")), before) << c.source;
            EXPECT_EQ(TestTree::read(t.path(c.source + "/proj/README")), "inner");
            EXPECT_EQ(TestTree::read(t.path(c.source + "/x/proj/README")), "deep");
            // The run must name the case's problem every time and copy no file, rather than
            // copying some of the tree first.
            EXPECT_EQ(report.problem, c.problem) << c.source;
            EXPECT_EQ(report.filesCopied, 0u);
        }
    }
}

// A file system whose faults touch one folder only, known by its identity.
class OneFolderFaults : public FileSystem {
  public:
    // Remembers the inode of the folder at `path`. `st` starts zeroed, so a failed stat leaves it
    // 0.
    explicit OneFolderFaults(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        inode_ = st.st_ino;
    }
    // A folder matches only when its facts could be read (`folderFacts` returned no error) and its
    // inode equals the remembered one. Faults therefore hit the entries of that one folder,
    // whatever path it was reached by.
    bool isTheFolder(const Folder& folder) {
        FileFacts f;
        return !folderFacts(folder, f) && f.inode == inode_;
    }

  private:
    std::uint64_t inode_ = 0;
};

// A source file whose facts an I/O error hides, and a listing that gives no entry type.
class FaultyFacts : public OneFolderFaults {
  public:
    using OneFolderFaults::OneFolderFaults;
    // Only "bad" in the chosen source folder fails; the destination's "bad" is read normally, so
    // the fault lies on the source side alone.
    std::error_code stat(const Folder& folder, const std::string& name, FileFacts& out) override {
        if (name == "bad" && isTheFolder(folder))
            return std::make_error_code(std::errc::io_error);
        return FileSystem::stat(folder, name, out);
    }
    // Takes the real listing, then erases the type of "untyped". The returned code is still the
    // real one, so the listing itself does not fail.
    std::error_code listFolder(const Folder& folder, std::vector<Entry>& out) override {
        auto ec = FileSystem::listFolder(folder, out);
        for (Entry& e : out)
            if (e.name == "untyped")
                e.kind = EntryKind::Unknown;
        return ec;
    }
};

TEST(NothingSkippedSilently, FilesWhoseFactsCannotBeReadAreReported) {
    TestTree t;
    t.file("src/good", "1", 1000);
    t.file("dst/good", "1", 1005); // a newer copy: the difference "bad" would borrow
    t.file("src/bad", "1", 1000);
    t.file("dst/bad", "1", 1000);
    t.file("src/untyped", "u", 1000);
    // The faults are tied to src, so every stat under dst behaves as usual.
    FaultyFacts faulty(t.path("src"));

    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &faulty});
    // "good" is absent from the list: its copy is newer and the same size, so it is neither copied
    // nor reported.
    EXPECT_EQ(paths(report.notCopied),
              (std::vector<std::string>{t.path("src/bad"), t.path("src/untyped")}))
        << reasons(report.notCopied);
    for (const auto& item : report.notCopied)
        EXPECT_NE(item.reason.find("cannot be read"), std::string::npos) << item.reason;
}

TEST(FaithfulCopies, HolesOfSparseFilesStayHoles) {
    TestTree t;
    const std::string src = t.folder("src");
    // 256 MiB in total, of which only 1 MiB gets data.
    const std::uint64_t size = 256u << 20;
    {
        int fd = ::open((src + "/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string data(1u << 20, 'd');
        // Writes 1 MiB of data at the 100 MiB offset; everything before it stays a hole.
        ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 100u << 20), ssize_t(data.size()));
        // Extends the file to 256 MiB without writing, so the tail is a hole too.
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
    }
    SyncReport report;
    SyncFolder(src, t.path("dst"), &report);
    ASSERT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
    struct stat copy {};
    ASSERT_EQ(::stat(t.path("dst/sparse").c_str(), &copy), 0);
    EXPECT_EQ(std::uint64_t(copy.st_size), size);
    // st_blocks counts 512-byte units. A faithful copy allocates about the 1 MiB of data, while
    // one that wrote the holes out as zeros would allocate close to 256 MiB, far past the 8 MiB
    // bound.
    EXPECT_LT(std::uint64_t(copy.st_blocks) * 512, 8u << 20) << "the holes were written out";
    // Holes read back as zeros, so equal content shows the data landed at the right offset.
    EXPECT_EQ(TestTree::read(t.path("dst/sparse")), TestTree::read(src + "/sparse"));
}

class CountingFlushes : public FileSystem {
  public:
    // Counts each flush and still performs it, so the run's copies stay durable.
    std::error_code flush(const Folder& folder) override {
        ++flushes;
        return FileSystem::flush(folder);
    }
    int flushes = 0;
};

TEST(FaithfulCopies, ARunThatCopiedFlushesTheDestinationOnceBeforeItReturns) {
    TestTree t;
    t.file("src/a", "a");
    t.file("src/sub/b", "b");
    t.file("src/sub/deeper/c", "c");
    CountingFlushes counting;
    // The first run copies three files in three folders, yet exactly one flush is expected: one
    // per run, not per file or per folder.
    SyncFolder(t.path("src"), t.path("dst"), nullptr, {.fs = &counting}); // whole-tree copy
    EXPECT_EQ(counting.flushes, 1);
    // A run that copies nothing must not flush at all.
    SyncFolder(t.path("src"), t.path("dst"), nullptr, {.fs = &counting}); // nothing to copy
    EXPECT_EQ(counting.flushes, 1);
    // A later time than the copy holds, so this one file is copied again and one more flush
    // follows.
    t.file("src/sub/deeper/c", "changed", 2'000'000'000);
    SyncFolder(t.path("src"), t.path("dst"), nullptr, {.fs = &counting});
    EXPECT_EQ(counting.flushes, 2);
}

// Another run makes every folder just before this one does, as two runs started together
// on a fresh destination do.
class RacingRun : public FileSystem {
  public:
    // Makes the folder for real, then reports that it already existed, as if another run had got
    // there first. The engine has to treat this as a folder it can use and go on copying into it.
    std::error_code makeFolder(const std::string& path, std::uint32_t attributes) override {
        FileSystem::makeFolder(path, attributes);
        return std::make_error_code(std::errc::file_exists);
    }
    std::error_code makeSubfolder(const Folder& parent, const std::string& name,
                                  std::uint32_t attributes) override {
        // The same race for folders made inside an open parent.
        FileSystem::makeSubfolder(parent, name, attributes);
        return std::make_error_code(std::errc::file_exists);
    }
};

TEST(ConcurrentRuns, AFolderAnotherRunMadeMeanwhileIsNoFailure) {
    TestTree t;
    t.file("src/a", "a");
    t.file("src/sub/b", "b");
    RacingRun racing;
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &racing});
    EXPECT_TRUE(report.notCopied.empty()) << reasons(report.notCopied);
    EXPECT_EQ(TestTree::read(t.path("dst/a")), "a");
    EXPECT_EQ(TestTree::read(t.path("dst/sub/b")), "b");
}

// A volume that compares names without letter case, as exFAT, FAT, NTFS and network shares
// do: one entry answers to every spelling, and a copy under another spelling replaces it.
class FoldingVolume : public FileSystem {
  public:
    explicit FoldingVolume(std::string root) : root_(std::move(root)) {}
    // Returns the spelling under which the destination folder already holds a name that folds
    // equal to `name`; when there is none, or the folder lies off this volume, it returns `name`
    // unchanged. The source therefore keeps its case-sensitive names.
    std::string spelling(const Folder& folder, const std::string& name) {
        if (!onVolume(folder))
            return name;
        std::vector<Entry> entries;
        // Lists the real folder on every call, so a name created a moment ago is seen at once.
        FileSystem::listFolder(folder, entries);
        for (const Entry& e : entries)
            if (FoldName(e.name) == FoldName(name))
                return e.name;
        return name;
    }
    std::error_code stat(const Folder& folder, const std::string& name, FileFacts& out) override {
        // Lookups answer to any spelling, as a folding volume does.
        return FileSystem::stat(folder, spelling(folder, name), out);
    }
    std::error_code openSubfolder(const Folder& parent, const std::string& name,
                                  Folder& out) override {
        return FileSystem::openSubfolder(parent, spelling(parent, name), out);
    }
    std::error_code makeSubfolder(const Folder& parent, const std::string& name,
                                  std::uint32_t attributes) override {
        // Any other spelling already present counts as "exists", even though the real file system
        // could create the new name beside it.
        if (spelling(parent, name) != name)
            return std::make_error_code(std::errc::file_exists);
        return FileSystem::makeSubfolder(parent, name, attributes);
    }
    CopyResult copyEntry(const Folder& src, const std::string& name, const FileFacts& listed,
                         const Folder& dst, const CopyInto& into,
                         const CopyProgress& progress) override {
        // The existing spelling is taken before the copy, because afterwards both spellings exist
        // and the listing could find either.
        const std::string existing = spelling(dst, name);
        CopyResult r = FileSystem::copyEntry(src, name, listed, dst, into, progress);
        // Moves the new copy onto the existing spelling, so that one entry is replaced and only
        // one remains, as on a folding volume.
        if (!r.error && existing != name)
            ::renameat(int(dst.handle()), name.c_str(), int(dst.handle()), existing.c_str());
        return r;
    }
    // Tells the engine that this destination folds names, so it can check the source for entries
    // that collide there.
    bool foldsNames(const Folder&) override { return true; }

  private:
    // Finds the folder's path through its descriptor link in /proc. Both sides get a trailing "/",
    // so a root of .../dst does not also claim a folder .../dst2.
    bool onVolume(const Folder& folder) const {
        const auto at = fs::read_symlink("/proc/self/fd/" + std::to_string(folder.handle()));
        return (at.string() + "/").starts_with(root_ + "/");
    }
    std::string root_;
};

// Case.txt/case.txt and Docs/docs fold together. Each run must keep the upper-case spellings with
// their content and report the other two (folders with a trailing "/") rather than letting them
// overwrite the winners.
TEST(FoldingDestination, OneSourceEntryOwnsANameAndTheOthersAreReportedOnEveryRun) {
    TestTree t;
    t.file("src/Case.txt", "AAAA", 1000);
    t.file("src/case.txt", "bb", 2000);
    t.file("src/Docs/a", "a");
    t.file("src/docs/b", "b");
    t.file("src/plain", "p");
    FoldingVolume volume(t.path("dst"));
    for (int run = 0; run < 3; ++run) {
        SyncReport report;
        SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &volume});
        EXPECT_EQ(TestTree::names(t.path("dst")),
                  (std::vector<std::string>{"Case.txt", "Docs", "plain"}));
        EXPECT_EQ(TestTree::read(t.path("dst/Case.txt")), "AAAA") << "run " << run;
        EXPECT_EQ(TestTree::names(t.path("dst/Docs")), std::vector<std::string>{"a"});
        EXPECT_EQ(paths(report.notCopied),
                  (std::vector<std::string>{t.path("src/case.txt"), t.path("src/docs/")}));
        for (const auto& item : report.notCopied)
            EXPECT_NE(item.reason.find("another item of the source has this name on the "
                                       "destination: "),
                      std::string::npos);
        // Three files on the first run: Case.txt, Docs/a and plain. After that nothing has
        // changed, and the reported items must not be copied either.
        EXPECT_EQ(report.filesCopied, run == 0 ? 3u : 0u);
    }
}

// Here the destination already holds case.txt, so that source entry keeps the name. Case.txt is
// the one reported, and its reason quotes the spelling the destination holds.
TEST(FoldingDestination, TheSpellingTheDestinationHoldsKeepsItsName) {
    TestTree t;
    t.file("src/Case.txt", "AAAA", 1000);
    t.file("src/case.txt", "bb", 2000);
    t.file("dst/case.txt", "bb", 2000);
    FoldingVolume volume(t.path("dst"));
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &volume});
    EXPECT_EQ(TestTree::read(t.path("dst/case.txt")), "bb");
    ASSERT_EQ(report.notCopied.size(), 1u);
    EXPECT_EQ(report.notCopied[0].path, t.path("src/Case.txt"));
    EXPECT_EQ(report.notCopied[0].reason,
              "another item of the source has this name on the destination: case.txt");
}

// A volume that refuses names with the characters FAT-style volumes cannot hold.
class RefusingVolume : public FileSystem {
  public:
    static bool refused(const std::string& name) {
        return name.find_first_of(":?\"*<>|\\") != std::string::npos || name.back() == '.';
    }
    CopyResult copyEntry(const Folder& src, const std::string& name, const FileFacts& listed,
                         const Folder& dst, const CopyInto& into,
                         const CopyProgress& progress) override {
        if (!refused(name))
            return FileSystem::copyEntry(src, name, listed, dst, into, progress);
        // A refused name comes back as "no such file" at the NameDestination step. The engine has
        // to tell this apart from a missing file and report it as a name the destination cannot
        // hold.
        CopyResult r;
        r.error = std::make_error_code(std::errc::no_such_file_or_directory);
        r.step = CopyStep::NameDestination;
        return r;
    }
    std::error_code makeSubfolder(const Folder& parent, const std::string& name,
                                  std::uint32_t attributes) override {
        // A folder with a refused name fails with EINVAL instead.
        if (refused(name))
            return std::make_error_code(std::errc::invalid_argument);
        return FileSystem::makeSubfolder(parent, name, attributes);
    }
};

TEST(RefusedNames, AreReportedAsSuchAndTheRestOfTheFolderGoesOn) {
    TestTree t;
    t.folder("dst");
    for (const char* name : {"a:b.txt", "why?.txt", "trailing.", "fine.txt", "zz"})
        t.file(std::string("src/") + name, name);
    t.file("src/folder?/inside", "i");
    RefusingVolume volume;
    SyncReport report;
    SyncFolder(t.path("src"), t.path("dst"), &report, {.fs = &volume});
    EXPECT_EQ(TestTree::names(t.path("dst")), (std::vector<std::string>{"fine.txt", "zz"}));
    // Four items: a:b.txt, why?.txt, trailing. and folder?. The folder counts as one; its contents
    // are not reported separately.
    EXPECT_EQ(report.notCopied.size(), 4u) << reasons(report.notCopied);
    for (const auto& item : report.notCopied)
        EXPECT_TRUE(item.reason.starts_with("the destination cannot hold this name"))
            << item.reason;
}

// FAT keeps modification times in 2-second steps, rounding odd seconds down.
class TwoSecondVolume : public OneFolderFaults {
  public:
    using OneFolderFaults::OneFolderFaults;
    // Rounds times down only in the folder given at construction, the destination; the source's
    // times stay exact.
    std::error_code stat(const Folder& folder, const std::string& name, FileFacts& out) override {
        auto ec = FileSystem::stat(folder, name, out);
        if (!ec && isTheFolder(folder))
            out.modifiedSeconds -= out.modifiedSeconds % 2;
        return ec;
    }
    CopyResult copyEntry(const Folder& src, const std::string& name, const FileFacts& listed,
                         const Folder& dst, const CopyInto& into,
                         const CopyProgress& progress) override {
        CopyResult r = FileSystem::copyEntry(src, name, listed, dst, into, progress);
        // The time the copy reports as stored is rounded the same way, e.g. 1'600'000'001 becomes
        // 1'600'000'000.
        r.storedModifiedSeconds -= r.storedModifiedSeconds % 2;
        return r;
    }
    TimeLimits timeLimits(const Folder&) override {
        TimeLimits fat;
        fat.resolutionSeconds = 2;
        return fat;
    }
};

// Both files have the same size, so time alone decides. odd is stored as …000; on the second run
// its source …001 differs by less than the 2-second step, so nothing is copied. At …003 the
// difference is 3, so it is copied.
TEST(CoarseTimes, AnOddSecondOnATwoSecondVolumeIsNoChangeButARealChangeIsCopied) {
    TestTree t;
    t.file("src/odd", "same size", 1'600'000'001);
    t.file("src/even", "same size", 1'600'000'000);
    TwoSecondVolume fat(t.folder("dst"));
    SyncReport first, second, third;
    SyncFolder(t.path("src"), t.path("dst"), &first, {.fs = &fat});
    EXPECT_EQ(first.filesCopied, 2u);
    EXPECT_TRUE(first.notCopied.empty()) << reasons(first.notCopied);
    SyncFolder(t.path("src"), t.path("dst"), &second, {.fs = &fat});
    EXPECT_EQ(second.filesCopied, 0u);
    t.file("src/odd", "same size", 1'600'000'003); // two seconds later: a change
    SyncFolder(t.path("src"), t.path("dst"), &third, {.fs = &fat});
    EXPECT_EQ(third.filesCopied, 1u);

    // A volume that keeps whole seconds still copies a one-second difference.
    t.file("src/odd", "same size", 1'600'000'005);
    SyncReport host;
    SyncFolder(t.path("src"), t.path("dst"), &host);
    EXPECT_EQ(host.filesCopied, 1u);
}

TEST(ClampedTimes, ATimeTheDestinationCannotHoldDoesNotCopyOnEveryRun) {
    TestTree t;
    // 128-byte inodes cannot hold times after 2038.
    LoopVolume volume(t, "mnt", "-I 128");
    // Skipped where no loop volume could be set up; why() holds the cause.
    if (!volume.why().empty())
        GTEST_SKIP() << volume.why();
    const std::int64_t year2300 = 10'413'792'000;
    t.file("src/future", "from 2300", year2300);
    t.file("src/today", "now", 1'700'000'000);
    // The backup folder is made by the run inside the mounted volume.
    const std::string dst = volume.path() + "/backup";
    SyncReport first, second;
    SyncFolder(t.path("src"), dst, &first);
    EXPECT_EQ(first.filesCopied, 2u);
    EXPECT_TRUE(first.notCopied.empty()) << reasons(first.notCopied);
    EXPECT_EQ(TestTree::read(dst + "/future"), "from 2300");
    SyncFolder(t.path("src"), dst, &second);
    // The destination keeps a clamped time, not the source's. The second run must still see the
    // file as unchanged, so a stored time that differs only by the clamp is not a reason to copy.
    EXPECT_EQ(second.filesCopied, 0u);
    EXPECT_TRUE(second.notCopied.empty()) << reasons(second.notCopied);
}

} // namespace
