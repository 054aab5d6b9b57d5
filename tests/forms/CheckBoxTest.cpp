// The Qt check box behind the window's three option boxes: how its values show, what the
// mouse does to it, and what it refuses. What the boxes store is in the behaviour suite.
#include "FormsTestSupport.h"

#include "forms/CheckBox.h"

#include <QTest>

namespace {

TEST(CheckBox, ShowsItsThreeValuesTheMouseTogglesTickedAndOtherValuesAreRefused) {
    formstest::EnsureApplication();
    CheckBox box(QStringLiteral("box"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    int changes = 0;
    QObject::connect(&box, &QCheckBox::stateChanged, [&changes] { ++changes; });

    const struct {
        int value;
        Qt::CheckState state;
    } kValues[] = {{1, Qt::Checked}, {2, Qt::PartiallyChecked}, {0, Qt::Unchecked}};
    for (const auto& v : kValues) {
        SCOPED_TRACE(v.value);
        EXPECT_TRUE(box.setValue(v.value));
        EXPECT_EQ(box.checkState(), v.state);
        EXPECT_EQ(box.Value(), v.value);
    }
    EXPECT_EQ(changes, 3);
    for (const int refused : {3, -1}) {
        EXPECT_FALSE(box.setValue(refused)) << refused;
        EXPECT_EQ(box.Value(), 0);
    }
    EXPECT_EQ(changes, 3);

    // The mouse never greys the box: grey goes to ticked, then it toggles.
    ASSERT_TRUE(box.setValue(2));
    for (const int value : {1, 0, 1}) {
        QTest::mouseClick(&box, Qt::LeftButton);
        EXPECT_EQ(box.Value(), value);
    }
    EXPECT_EQ(changes, 7);
}

} // namespace
