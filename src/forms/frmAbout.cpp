#include "forms/frmAbout.h"

#include "controller/SysInfo.h"
#include "controller/WindowDescription.h"
#include "forms/ProgramIcon.h"
#include "forms/Twips.h"
#include "forms/WindowFont.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>

namespace {

// Starts a command line without a shell and without waiting. A line that names an existing
// file as a whole is that program, so an unquoted path with blanks still starts.
bool StartCommandLine(const std::string& commandLine) {
    const QString line = QString::fromLocal8Bit(commandLine.data(), qsizetype(commandLine.size()));
    if (line.trimmed().isEmpty())
        return false;
    if (QFileInfo(line).isFile())
        return QProcess::startDetached(line, {});
    QStringList words = QProcess::splitCommand(line);
    if (words.isEmpty())
        return false;
    const QString program = words.takeFirst();
    return QProcess::startDetached(program, words);
}

// Hidden files do not count as present, as for a plain directory listing.
bool IsPlainFile(const std::string& path) {
    const QFileInfo info(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
    return info.isFile() && !info.isHidden();
}

namespace ui = controller::windows;

// The place of the box's control `name`, in pixels.
QRect PlaceOf(const char* name) {
    const ui::Control* control = ui::Find(ui::AboutWindow(), name);
    const ui::Place p = control ? control->place : ui::Place{0, 0, 0, 0};
    return forms::TwipsToPixels(p.left, p.top, p.width, p.height);
}

// The labels keep the palette's text colour, so they stay readable on a dark or a
// high-contrast desktop.
QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(PlaceOf(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget* parent, platform::RunChannel& boxes)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      boxes_(boxes) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    // Placed at a fixed spot of the screen rather than centred over its owner.
    setGeometry(
        forms::TwipsToPixels(2340, 1935, ui::AboutWindow().width, ui::AboutWindow().height));
    setFixedSize(size());

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    const QPixmap picture = ProgramIcon().pixmap(32, 32);
    picIcon->setPixmap(picture);
    // The picture box takes the size of its picture.
    picIcon->setGeometry(
        QRect(PlaceOf("picIcon").topLeft(), picture.deviceIndependentSize().toSize()));
    picIcon->setFocusPolicy(Qt::TabFocus);

    lblTitle = MakeLabel(this, "lblTitle");
    lblVersion = MakeLabel(this, "lblVersion");
    lblDescription = MakeLabel(this, "lblDescription");
    lblDisclaimer = MakeLabel(this, "lblDisclaimer");

    auto button = [this](const char* name) {
        const ui::Control* control = ui::Find(ui::AboutWindow(), name);
        auto* made = new QPushButton(QString::fromUtf8(control->caption), this);
        made->setObjectName(QLatin1String(name));
        made->setGeometry(PlaceOf(name));
        return made;
    };
    cmdOK = button("cmdOK");
    cmdOK->setDefault(true); // Enter; Esc rejects the dialog, which closes it the same way
    cmdSysInfo = button("cmdSysInfo");

    setTabOrder(cmdOK, picIcon);
    setTabOrder(picIcon, cmdSysInfo);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(boxes_); });

    Form_Load();
}

void frmAbout::Form_Load() {
    setWindowTitle(QString::fromStdString(ui::AboutCaption()));
    lblVersion->setText(QString::fromStdString(ui::AboutVersion()));
    lblTitle->setText(QString::fromStdString(ui::AboutTitle()));
    lblDescription->setText(QString::fromStdString(ui::AboutDescription()));
    lblDisclaimer->setText(QString::fromStdString(ui::AboutDisclaimer()));
}

void frmAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The etched separator, in the palette's own shades of the window's face: a dark line
    // with a light one just below it (grey and white on a light desktop).
    QPainter painter(this);
    const ui::Place line = ui::Find(ui::AboutWindow(), "Line1")->place;
    const int grey = forms::TwipsToPixelsY(line.top);
    const int white = forms::TwipsToPixelsY(line.top + 15);
    const int right = forms::TwipsToPixelsX(line.left + line.width);
    const int greyLeft = forms::TwipsToPixelsX(line.left);
    const int whiteLeft = forms::TwipsToPixelsX(line.left + 15);
    painter.fillRect(QRect(greyLeft, grey, right - greyLeft + 1, 1),
                     palette().color(QPalette::Dark));
    painter.fillRect(QRect(whiteLeft, std::max(white, grey + 1), right - whiteLeft + 1, 2),
                     palette().color(QPalette::Light));
}

void frmAbout::StartSysInfo(platform::RunChannel& boxes) {
    controller::StartSysInfo({IsPlainFile, StartCommandLine, QDir::separator().toLatin1()}, boxes);
}

bool frmAbout::GetKeyValue(platform::registry::Key KeyRoot, const std::string& KeyName,
                           const std::string& SubKeyRef, std::string& KeyVal) {
    return platform::registry::GetKeyValue(KeyRoot, KeyName, SubKeyRef, KeyVal);
}
