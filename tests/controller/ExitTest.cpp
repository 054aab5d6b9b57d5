// The close box unloads the window once: what a second close finds is left as it is. The
// ways out during a run and a watch are in the behaviour suite.
#include "ControllerTestSupport.h"

namespace {

class Leaving : public controllertest::ControllerTest {};

TEST_F(Leaving, TheCloseBoxUnloadsOnlyOnce) {
    controller::MainController& c = controller();
    c.Form_Load();
    c.CloseBox();
    ASSERT_FALSE(window().trayIcon);

    // A second close removes nothing more.
    window().AddTrayIcon("again");
    c.CloseBox();
    EXPECT_TRUE(window().trayIcon);
}

} // namespace
