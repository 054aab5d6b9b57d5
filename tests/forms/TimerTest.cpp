// The backup timer: ticks only armed with a period above 0, keeps its period when
// disarmed, and never nests a tick inside a running one.
#include "FormsTestSupport.h"

#include "forms/Timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace {

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { formstest::EnsureApplication(); }

    int ticksWithin(Timer& timer, int milliseconds) {
        int ticks = 0;
        const auto connection = QObject::connect(&timer, &Timer::tick, [&] { ++ticks; });
        QTest::qWait(milliseconds);
        QObject::disconnect(connection);
        return ticks;
    }
};

TEST_F(TimerTest, TicksOnlyWhenArmedWithAPeriodAboveZero) {
    const struct {
        int interval;
        bool enabled;
        bool ticks;
    } cases[] = {{20, true, true}, {20, false, false}, {0, true, false}, {-20, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << (c.enabled ? " armed" : " disarmed"));
        Timer timer;
        timer.setInterval(c.interval);
        timer.setEnabled(c.enabled);
        EXPECT_EQ(timer.isTicking(), c.ticks);
        EXPECT_EQ(ticksWithin(timer, 150) > 0, c.ticks);
    }
}

TEST_F(TimerTest, DisarmingKeepsThePeriodAndArmingResumes) {
    Timer timer;
    timer.setEnabled(true);
    timer.setInterval(20);
    EXPECT_GT(ticksWithin(timer, 150), 0);
    timer.setEnabled(false);
    EXPECT_EQ(timer.Interval(), 20);
    EXPECT_EQ(ticksWithin(timer, 150), 0);
    timer.setEnabled(true);
    EXPECT_GT(ticksWithin(timer, 150), 0);
    timer.setInterval(0); // armed, but a period of 0 gives no ticks
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(ticksWithin(timer, 150), 0);
}

TEST_F(TimerTest, ATickDueWhileTheHandlerRunsIsDropped) {
    Timer timer;
    timer.setInterval(10);
    int depth = 0;
    int deepest = 0;
    int ticks = 0;
    QObject::connect(&timer, &Timer::tick, [&] {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (ticks == 1) {
            // A long handler that keeps the window alive, as a backup run does.
            QElapsedTimer spent;
            spent.start();
            while (spent.elapsed() < 100)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        --depth;
    });
    timer.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 2000));
    EXPECT_EQ(deepest, 1);
}

} // namespace
