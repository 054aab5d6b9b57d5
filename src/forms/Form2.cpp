#include "forms/Form2.h"

#include "ProductInfo.h"
#include "forms/ProgramIcon.h"
#include "forms/Twips.h"
#include "forms/WindowFont.h"

#include <QLabel>

Form2::Form2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(product::kName) + QLatin1String(" help"));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    resize(forms::TwipsToPixels(0, 0, 6960, 1620).size());

    // The label keeps its place and size when the window is resized.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(forms::TwipsToPixels(120, 120, 6735, 1455));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label1->setText(
        QStringLiteral(
            "First choose weither to backup every (X) (Chosen by you) minutes, or when a folder "
            "contents changes. Then choose the source directory using the list boxes or browse for "
            "folder button. Then choose the destination directory using the list boxes or browse "
            "for folder button. Remember the destination directory could be anything, a netdrive a "
            "usb device such as a hard drive, a usb memory stick or just another folder. Decide "
            "weither you want %1 to load with windows startup automatically using the Start "
            "with windows option and click start, you are done.")
            .arg(QString::fromUtf8(product::kName)));
}
