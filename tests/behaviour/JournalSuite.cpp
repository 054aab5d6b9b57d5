// Timer runs compare only the folders the change journal heard of. The system keeps only so
// many changes unread; the window's clock reads them as they come, so that a busy tree is
// still compared folder by folder at the next tick rather than walked in full.
#include "SuiteSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using controller::Control;
namespace fs = std::filesystem;

namespace behaviour {
namespace {

#ifndef _WIN32
// inotify's bound on the changes it keeps unread for one reader.
long UnreadChangesKept() {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    long value = 0;
    return limit >> value ? value : 0;
}
#endif

} // namespace

void TheClockKeepsABusyTreeFromAWalkOfEverything(Driver& d) {
#ifdef _WIN32
    (void)d;
    GTEST_SKIP() << "Wine keeps every unread change of a folder, so its queue never overflows";
#else
    const long kept = UnreadChangesKept();
    if (kept <= 0 || kept > (1L << 20))
        GTEST_SKIP() << "inotify keeps " << kept << " unread changes: too many to overflow here";
    d.newWindow();
    const std::string source = MakeSource(d, "source");
    const std::string destination = d.folder("destination");
    d.setText(Control::txtSource, source);
    d.setText(Control::txtDestination, destination);
    d.tickNow(); // the first run walks everything and starts the journal
    ASSERT_TRUE(BackedUp(destination));
    ASSERT_NE(d.lastFullWalkReason(), "");

    for (const bool clock : {false, true}) {
        SCOPED_TRACE(clock ? "with the clock" : "without the clock");
        {
            // More changes than are kept unread: appends to two files in turn, which the
            // system cannot fold into one change.
            std::ofstream top(PathOf(source) / "top.txt", std::ios::app);
            std::ofstream inner(PathOf(source) / "sub" / "inner.txt", std::ios::app);
            for (long i = 0; i <= kept; ++i) {
                (i % 2 ? top : inner) << 'x' << std::flush;
                if (clock && i % 1000 == 0)
                    d.clockBeat();
            }
        }
        d.tickNow();
        if (clock)
            EXPECT_EQ(d.lastFullWalkReason(), "");
        else
            EXPECT_NE(d.lastFullWalkReason(), "") << "the queue did not overflow";
        for (const char* name : {"top.txt", "sub/inner.txt"})
            EXPECT_EQ(fs::file_size(PathOf(destination) / name),
                      fs::file_size(PathOf(source) / name))
                << name;
    }
#endif
}

} // namespace behaviour
