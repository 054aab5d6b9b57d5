// Timer runs compare only the folders the change journal heard of. The system keeps only so
// many changes unread; the window's clock reads them as they come, so that a busy tree is
// still compared folder by folder at the next tick rather than walked in full.
#include "ControllerTestSupport.h"

#include <filesystem>
#include <fstream>

using controller::Control;
using controllertest::ControllerTest;
namespace fs = std::filesystem;

namespace {

using JournalClock = ControllerTest;

#ifndef _WIN32
// inotify's bound on the changes it keeps unread for one reader.
long UnreadChangesKept() {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    long value = 0;
    return limit >> value ? value : 0;
}
#endif

TEST_F(JournalClock, ReadingChangesBetweenTicksKeepsABusyTreeFromAWalkOfEverything) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine keeps every unread change of a folder, so its queue never overflows";
#else
    const long kept = UnreadChangesKept();
    if (kept <= 0 || kept > (1L << 20))
        GTEST_SKIP() << "inotify keeps " << kept << " unread changes: too many to overflow here";
    const fs::path source = makeSource("src");
    const fs::path destination = folder("dst");
    window().SetText(Control::txtSource, source.string());
    window().SetText(Control::txtDestination, destination.string());
    controller().Timer1_Timer(); // the first run walks everything and starts the journal
    ASSERT_TRUE(BackedUp(destination.string()));

    for (const bool clock : {false, true}) {
        SCOPED_TRACE(clock ? "with the clock" : "without the clock");
        {
            // More changes than are kept unread: appends to two files in turn, which the
            // system cannot fold into one change.
            std::ofstream top(source / "top.txt", std::ios::app);
            std::ofstream inner(source / "sub" / "inner.txt", std::ios::app);
            for (long i = 0; i <= kept; ++i) {
                (i % 2 ? top : inner) << 'x' << std::flush;
                if (clock && i % 1000 == 0)
                    controller().Clock_Timer();
            }
        }
        controller().Timer1_Timer();
        if (clock)
            EXPECT_EQ(controller().LastFullWalkReason(), "");
        else
            EXPECT_NE(controller().LastFullWalkReason(), "") << "the queue did not overflow";
        for (const char* name : {"top.txt", "sub/inner.txt"})
            EXPECT_EQ(fs::file_size(destination / name), fs::file_size(source / name)) << name;
    }
#endif
}

} // namespace
