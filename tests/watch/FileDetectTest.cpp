#include "watch/FileDetect.h"

#include "Environment.h"
#include "TempFolder.h"
#include "platform/ChangeNotify.h"
#include "platform/RunChannel.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using testsupport::OpenDescriptorCount;
using testsupport::TempFolder;
using testsupport::WriteFile;
namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

namespace {

// The texts the user reads, written out here so a changed text fails a test.
std::string Start(const std::string& path) {
    return "Beginning watching of folder " + path + " .. press OK";
}
const std::string kFirst = "The watched directory has been changed.  Resuming watch...";
const std::string kAgain = "The watched directory has been changed again.";
std::string End(const std::string& path) {
    return "Watching has been terminated for " + path;
}
std::string CannotWatch(const std::string& path) {
    return "The folder " + path + " cannot be watched.";
}

// Plays the user through the watch's channel: the n-th processing of pending events runs
// the n-th step of the script, counted in call order, nested calls included. A watch that
// outlives its script by far is a fault that no stop may cure, so the guard throws out of
// it and the test fails. Steps reach the session of their test through Channel().
class Session : public platform::RunChannel {
  public:
    using Step = std::function<void()>;

    explicit Session(std::deque<Step> script = {})
        : script_(std::move(script)), limit_(static_cast<int>(script_.size()) + 40) {
        current_ = this;
    }
    ~Session() override { current_ = nullptr; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void DoEvents() override { onPendingEvents(); }
    void MsgBox(const std::string& text) override { onMessage(text); }

    // The session of the running test; the quiet channel outside one.
    static platform::RunChannel& Channel() {
        return current_ ? *current_ : platform::QuietChannel();
    }

    // Runs while the box showing `text` is open.
    void whileShowing(const std::string& text, Step step) { onShow_.emplace_back(text, step); }

    const Messages& messages() const { return messages_; }
    int pendingEventCalls() const { return calls_; }

  private:
    void onPendingEvents() {
        ++calls_;
        if (!script_.empty()) {
            Step step = std::move(script_.front());
            script_.pop_front();
            if (step)
                step();
        } else if (calls_ > limit_) {
            throw std::runtime_error("the watch did not end after its script");
        }
    }
    void onMessage(const std::string& text) {
        messages_.push_back(text);
        for (auto& [trigger, step] : onShow_)
            if (trigger == text && step)
                std::exchange(step, nullptr)();
    }

    std::deque<Step> script_;
    int limit_;
    int calls_ = 0;
    Messages messages_;
    std::vector<std::pair<std::string, Step>> onShow_;
    static inline Session* current_ = nullptr;
};

const Session::Step kIdle = nullptr;
const Session::Step kStop = [] { FileDetect::StopWatching(Session::Channel()); };

// The watched folder holds a file, an empty subfolder and a subfolder with a file. Every
// test ends with as many descriptors open as it began with and no watch open.
class WatchTest : public ::testing::Test {
  public:
    void SetUp() override {
        FileDetect::WatchHandle = 0;
        FileDetect::StopRequested = 0;
        WriteFile(folder / "a.txt", "alpha");
        fs::create_directory(folder / "empty");
        fs::create_directory(folder / "sub");
        WriteFile(folder / "sub/inner.txt", "inner");
        descriptorsBefore = OpenDescriptorCount();
    }
    void TearDown() override {
        EXPECT_EQ(FileDetect::WatchHandle, 0);
        // Wine opens and closes handles of its own behind the program's back, so there the
        // count says nothing about the watch; the notification tests count around each call.
        if (!testsupport::RunningUnderWine()) {
            EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
        }
    }

    Session::Step write(const std::string& name, const std::string& text = "changed") {
        return [path = folder / name, text] { WriteFile(path, text); };
    }
    const TempFolder& watched() const { return folder; }

    TempFolder folder;
    TempFolder other;
    int descriptorsBefore = 0;
};

struct Scenario {
    const char* name;
    // Builds the script for a folder. Each comment traces the pending-events calls: sN after
    // the N-th wait slice, m after a later-change or end message, e inside the stop.
    std::function<std::deque<Session::Step>(WatchTest&)> script;
    std::function<Messages(const std::string& path)> expected;
    // Pending events are processed after every slice and every later message, and once
    // when a watch ends.
    int pendingEventCalls;
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

Session::Step Touch(const std::string& path) {
    return [path] { fs::last_write_time(path, fs::file_time_type::clock::now()); };
}

Session::Step Chmod(const std::string& path) {
    return [path] { testsupport::ChangeAttributes(path); };
}

class ScenarioTest : public WatchTest, public ::testing::WithParamInterface<Scenario> {};

const Scenario kScenarios[] = {
    // s1 stop, e.
    {"StopBeforeAnyChangeIsSilent", [](auto&) -> std::deque<Session::Step> { return {kStop}; },
     [](auto& p) { return Messages{Start(p)}; }, 2},
    {"ChangeThenStop",
     // s1 create, s2 signalled, s3 stop, e, m.
     [](auto& t) -> std::deque<Session::Step> {
         return {t.write("b.txt"), kIdle, kStop};
     },
     [](auto& p) {
         return Messages{Start(p), kFirst, End(p)};
     },
     5},
    {"EveryLaterChangeGivesOneMessage",
     // s1 create, s2 signalled, s3 rewrite, s4 signalled, m, s5 chmod, s6 signalled, m,
     // s7 stop, e, m.
     [](auto& t) -> std::deque<Session::Step> {
         return {t.write("b.txt"),
                 kIdle,
                 t.write("a.txt"),
                 kIdle,
                 kIdle,
                 Chmod(t.watched() / "a.txt"),
                 kIdle,
                 kIdle,
                 kStop};
     },
     [](auto& p) {
         return Messages{Start(p), kFirst, kAgain, kAgain, End(p)};
     },
     11},
    {"ChangeRightAfterAMessageIsReportedNext",
     // s1 create, s2 signalled, s3 rewrite, s4 signalled, m touch, s5 signalled at once, m,
     // s6 stop, e, m.
     [](auto& t) -> std::deque<Session::Step> {
         return {t.write("b.txt"),
                 kIdle,
                 t.write("a.txt"),
                 kIdle,
                 Touch(t.watched() / "b.txt"),
                 kIdle,
                 kIdle,
                 kStop};
     },
     [](auto& p) {
         return Messages{Start(p), kFirst, kAgain, kAgain, End(p)};
     },
     10},
    {"SubfolderChangesAfterTheFirstAreNotReported",
     // s1 create, s2 signalled, s3 write in sub, s4 mkdir, s5 rename sub, s6 stop, e, m.
     [](auto& t) -> std::deque<Session::Step> {
         auto& f = t.watched();
         return {t.write("b.txt"),
                 kIdle,
                 t.write("sub/inner.txt"),
                 [&f] { fs::create_directory(f / "new"); },
                 [&f] { fs::rename(f / "sub", f / "renamed"); },
                 kStop};
     },
     [](auto& p) {
         return Messages{Start(p), kFirst, End(p)};
     },
     8},
    {"ChangeAndStopInTheSameSliceBeforeTheFirstChange",
     // s1 create, s2 signalled and stop, e: the first-change message; s3 fails at once on
     // handle 0: the end message, m.
     [](auto& t) -> std::deque<Session::Step> {
         return {t.write("b.txt"), kStop};
     },
     [](auto& p) {
         return Messages{Start(p), kFirst, End(p)};
     },
     5},
    {"ChangeAndStopInTheSameSliceAfterTheFirstChange",
     // s1 create, s2 signalled, s3 rewrite, s4 signalled and stop, e: one more later-change
     // message, m; s5 fails at once on handle 0: the end message, m.
     [](auto& t) -> std::deque<Session::Step> {
         return {t.write("b.txt"), kIdle, t.write("a.txt"), kStop};
     },
     [](auto& p) {
         return Messages{Start(p), kFirst, kAgain, End(p)};
     },
     8},
};

// Changes made between a signal and the re-arm: Windows and Linux keep them, Wine does not.
bool ChangeBeforeRearmIsLost(const std::string& scenario) {
    return testsupport::RunningUnderWine() && scenario == "ChangeRightAfterAMessageIsReportedNext";
}

TEST_P(ScenarioTest, MessagesInOrder) {
    if (ChangeBeforeRearmIsLost(GetParam().name))
        GTEST_SKIP() << "Wine drops a change made before the re-arm";
    Session session(GetParam().script(*this));
    FileDetect::WatchFolder(folder.path(), Session::Channel());
    EXPECT_EQ(session.messages(), GetParam().expected(folder.path()));
    EXPECT_EQ(session.pendingEventCalls(), GetParam().pendingEventCalls);
    EXPECT_NE(FileDetect::StopRequested, 0);
}

INSTANTIATE_TEST_SUITE_P(Watch, ScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& param) { return std::string(param.param.name); });

// One change of each kind, made between two slices, is the first change of a watch.
struct ChangeKind {
    const char* name;
    std::function<Session::Step(const TempFolder&)> change;
    bool reported;
};

void PrintTo(const ChangeKind& kind, std::ostream* os) {
    *os << kind.name;
}

const ChangeKind kChangeKinds[] = {
    {"CreateFile", [](auto& f) -> Session::Step { return [&f] { WriteFile(f / "b.txt", ""); }; },
     true},
    {"ModifyFile", [](auto& f) -> Session::Step { return [&f] { WriteFile(f / "a.txt", "z"); }; },
     true},
    {"RenameFile",
     [](auto& f) -> Session::Step { return [&f] { fs::rename(f / "a.txt", f / "b.txt"); }; }, true},
    {"DeleteFile", [](auto& f) -> Session::Step { return [&f] { fs::remove(f / "a.txt"); }; },
     true},
    {"ChangeAttribute", [](auto& f) { return Chmod(f / "a.txt"); }, true},
    {"Nothing", [](auto&) { return kIdle; }, false},
    {"MakeSubfolder",
     [](auto& f) -> Session::Step { return [&f] { fs::create_directory(f / "new"); }; }, false},
    {"RemoveSubfolder", [](auto& f) -> Session::Step { return [&f] { fs::remove(f / "empty"); }; },
     false},
    {"RenameSubfolder",
     [](auto& f) -> Session::Step { return [&f] { fs::rename(f / "sub", f / "renamed"); }; },
     false},
    {"MakeSubfolderAndWriteInIt",
     [](auto& f) -> Session::Step {
         return [&f] {
             fs::create_directory(f / "new");
             WriteFile(f / "new/file.txt", "x");
         };
     },
     false},
    {"ChangeFilesInSubfolder",
     [](auto& f) -> Session::Step {
         return [&f] {
             WriteFile(f / "sub/inner.txt", "changed");
             WriteFile(f / "sub/added.txt", "x");
             fs::remove(f / "sub/added.txt");
         };
     },
     false},
};

class ChangeKindTest : public WatchTest, public ::testing::WithParamInterface<ChangeKind> {};

TEST_P(ChangeKindTest, ReportedOnlyForFilesOfTheFolderItself) {
    // s1 change, s2 signalled or not, s3 stop, e, and m after the end message if reported.
    Session session({GetParam().change(folder), kIdle, kStop});
    FileDetect::WatchFolder(folder.path(), Session::Channel());
    const std::string& p = folder.path();
    EXPECT_EQ(session.messages(),
              GetParam().reported ? Messages({Start(p), kFirst, End(p)}) : Messages({Start(p)}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChangeKindTest, ::testing::ValuesIn(kChangeKinds),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(WatchTest, ChangesWhileTheStartMessageIsOpenAreNotSeen) {
    Session session({kIdle, kStop});
    session.whileShowing(Start(folder.path()), [this] {
        WriteFile(folder / "b.txt", "");
        WriteFile(folder / "a.txt", "changed");
    });
    FileDetect::WatchFolder(folder.path(), Session::Channel());
    EXPECT_EQ(session.messages(), Messages{Start(folder.path())});
}

TEST_F(WatchTest, ChangeWhileTheFirstChangeMessageIsOpenIsReportedNext) {
    if (testsupport::RunningUnderWine())
        GTEST_SKIP() << "Wine drops a change made before the re-arm";
    // s1 create, s2 signalled (box open: rewrite), s3 signalled at once, m, s4 stop, e, m.
    Session session({write("b.txt"), kIdle, kIdle, kIdle, kStop});
    session.whileShowing(kFirst, write("a.txt"));
    FileDetect::WatchFolder(folder.path(), Session::Channel());
    const std::string& p = folder.path();
    EXPECT_EQ(session.messages(), (Messages{Start(p), kFirst, kAgain, End(p)}));
}

TEST_F(WatchTest, StopIsRequestedBeforeTheHandleIsClosed) {
    bool checked = false;
    // s1 stop; inside it, the end of the watch lets pending events run once more.
    Session session({kStop, [&] {
                         checked = true;
                         EXPECT_NE(FileDetect::StopRequested, 0);
                         EXPECT_NE(platform::WaitForSingleObject(FileDetect::WatchHandle, 0),
                                   platform::WAIT_FAILED);
                     }});
    FileDetect::WatchFolder(folder.path(), Session::Channel());
    EXPECT_TRUE(checked);
}

TEST_F(WatchTest, SecondStopArrivingDuringTheFirstIsHarmless) {
    // s1 change, s2 signalled, s3 stop; the second stop runs while the first lets events
    // run, ends the watch itself, and the first then has nothing left to close.
    Session session({write("b.txt"), kIdle, kStop, kStop});
    FileDetect::WatchFolder(folder.path(), Session::Channel());
    EXPECT_EQ(session.messages(), (Messages{Start(folder.path()), kFirst, End(folder.path())}));
}

TEST_F(WatchTest, StopWatchingWithoutAWatchOnlyResetsTheHandle) {
    Session session;
    for (std::int32_t handle : {0, 0, -1}) {
        FileDetect::WatchHandle = handle;
        FileDetect::StopWatching(Session::Channel());
        EXPECT_EQ(FileDetect::WatchHandle, 0);
        EXPECT_EQ(FileDetect::StopRequested, 0) << "no stop for a watch that is not open";
    }
    EXPECT_EQ(session.pendingEventCalls(), 0);
    EXPECT_TRUE(session.messages().empty());
}

TEST_F(WatchTest, FolderThatCannotBeWatchedSaysSoAndReturnsAtOnce) {
    const std::string missing = folder / "missing";
    const std::string file = folder / "a.txt";
    for (const std::string& path : {missing, file, std::string()}) {
        SCOPED_TRACE(path);
        Session session;
        FileDetect::WatchFolder(path, Session::Channel());
        EXPECT_EQ(session.messages(), (Messages{Start(path), CannotWatch(path)}));
        EXPECT_EQ(session.pendingEventCalls(), 0) << "no wait loop ran";
        EXPECT_EQ(FileDetect::WatchHandle, 0);
    }
}

TEST_F(WatchTest, WaitsFollowTheHandleAsItIsNow) {
    // A nested handler puts a handle on another folder into WatchHandle and changes that
    // folder: the next slice must wait on the new handle, not the one the loop began with.
    // Each swap goes to a folder none of the earlier handles sees.
    std::vector<std::int32_t> handles{
        platform::FindFirstChangeNotification(folder.path(), false, 0x15)};
    auto swapTo = [&](std::string target) -> Session::Step {
        return [&handles, target] {
            handles.push_back(platform::FindFirstChangeNotification(target, false, 0x15));
            FileDetect::WatchHandle = handles.back();
            WriteFile(target + "/x.txt", "x");
        };
    };
    // First change: s1 swap, s2 signalled. Next change: s3 swap, s4 signalled.
    Session session({swapTo(other.path()), kIdle, swapTo(folder / "sub"), kIdle});

    FileDetect::WatchHandle = handles.front();
    EXPECT_EQ(FileDetect::WaitForFirstChange(FileDetect::WatchHandle, 100, Session::Channel()),
              platform::WAIT_OBJECT_0);
    EXPECT_EQ(FileDetect::WaitForNextChange(FileDetect::WatchHandle, 100, Session::Channel()), 0);
    EXPECT_EQ(FileDetect::StopRequested, 0);
    for (std::int32_t handle : handles)
        platform::FindCloseChangeNotification(handle);
    FileDetect::WatchHandle = 0;
}

// Nested watches: "Start Monitor" picked while a watch runs starts a second one inside it.
TEST_F(WatchTest, OneStopEndsNestedWatchesEachWithItsOwnMessages) {
    const std::string a = folder.path(), b = other.path();
    // Outer: s1 create, s2 signalled, s3 starts the inner watch. Inner: s create,
    // s signalled, s stop, e, m. The outer watch resumes with the stop requested: end, m.
    Session session({write("b.txt"), kIdle, [&] { FileDetect::WatchFolder(b, Session::Channel()); },
                     [&] { WriteFile(other / "x.txt", "x"); }, kIdle, kStop});
    FileDetect::WatchFolder(a, Session::Channel());
    EXPECT_EQ(session.messages(), (Messages{Start(a), kFirst, Start(b), kFirst, End(b), End(a)}));
}

TEST_F(WatchTest, NestedWatchesStoppedBeforeAnyChangeAreSilent) {
    const std::string a = folder.path(), b = other.path();
    Session session({[&] { FileDetect::WatchFolder(b, Session::Channel()); }, kStop});
    FileDetect::WatchFolder(a, Session::Channel());
    EXPECT_EQ(session.messages(), (Messages{Start(a), Start(b)}));
    // The outer handle, replaced by the inner one, is closed too: TearDown counts.
}

TEST_F(WatchTest, StopWhileANestedWatchAnnouncesItselfEndsBoth) {
    const std::string a = folder.path(), b = other.path();
    // The stop comes while the inner watch's first box is open: it ends the outer watch
    // before the inner one has a handle, and the inner one ends at its first test.
    Session session({[&] { FileDetect::WatchFolder(b, Session::Channel()); }});
    session.whileShowing(Start(b), kStop);
    FileDetect::WatchFolder(a, Session::Channel());
    EXPECT_EQ(session.messages(), (Messages{Start(a), Start(b)}));
}

TEST_F(WatchTest, NestedWatchThatCannotStartLeavesTheOuterWatchRunning) {
    const std::string a = folder.path(), missing = folder / "missing";
    // s1 nested start fails; outer s2 create, s3 signalled, s4 stop, e, m.
    Session session({[&] { FileDetect::WatchFolder(missing, Session::Channel()); }, write("b.txt"),
                     kIdle, kStop});
    FileDetect::WatchFolder(a, Session::Channel());
    EXPECT_EQ(session.messages(),
              (Messages{Start(a), Start(missing), CannotWatch(missing), kFirst, End(a)}));
}

TEST_F(WatchTest, NestedWatchThatCannotStartDuringAStopLetsTheStopFinish) {
    const std::string a = folder.path(), missing = folder / "missing";
    // s1 stop; while the stop lets events run, a watch of a missing folder is started.
    Session session({kStop, [&] { FileDetect::WatchFolder(missing, Session::Channel()); }});
    FileDetect::WatchFolder(a, Session::Channel());
    EXPECT_EQ(session.messages(), (Messages{Start(a), Start(missing), CannotWatch(missing)}));
}

} // namespace
