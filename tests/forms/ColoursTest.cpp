// The windows take their colours from the palette, so a dark desktop leaves them readable.
#include "FormsTestSupport.h"

#include "forms/frmAbout.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPalette>

#include <memory>

namespace {

// A dark desktop for the life of the object: light text on a dark face.
class DarkPalette {
  public:
    DarkPalette() : saved_(QApplication::palette()) {
        QPalette dark(QColor(45, 45, 48));
        for (const auto role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
            dark.setColor(role, QColor(235, 235, 235));
        for (const auto role : {QPalette::Window, QPalette::Button})
            dark.setColor(role, QColor(45, 45, 48));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        QApplication::setPalette(dark);
    }
    ~DarkPalette() { QApplication::setPalette(saved_); }

  private:
    QPalette saved_;
};

// How many pixels of `area` are light, as text on the dark face is.
int LightPixels(const QImage& image, const QRect& area) {
    int light = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            light += QColor(image.pixel(x, y)).lightness() > 150;
    return light;
}

class Colours : public formstest::FormsTest {};

TEST_F(Colours, TheAboutBoxIsReadableOnADarkPalette) {
    DarkPalette dark;
    auto about = std::make_unique<frmAbout>(nullptr, platform::QuietChannel());
    about->show();
    const QImage image = about->grab().toImage();
    QDir().mkpath(QStringLiteral(PELLMORA_SCREENSHOTS));
    image.save(QStringLiteral(PELLMORA_SCREENSHOTS "/about-dark-palette.png"));

    const qreal scale = image.devicePixelRatio();
    EXPECT_LT(QColor(image.pixel(2, 2)).lightness(), 80) << "the face is not dark";
    for (QLabel* label :
         {about->lblTitle, about->lblVersion, about->lblDescription, about->lblDisclaimer}) {
        SCOPED_TRACE(label->objectName().toStdString());
        ASSERT_FALSE(label->text().isEmpty());
        EXPECT_EQ(label->palette().color(QPalette::WindowText),
                  QApplication::palette().color(QPalette::WindowText));
        const QRect area(label->geometry().topLeft() * scale, label->geometry().size() * scale);
        EXPECT_GT(LightPixels(image, area.intersected(image.rect())), 10)
            << "no light text where the label is";
    }
}

} // namespace
