#include "forms/frmAbout.h"

#include "ProductInfo.h"
#include "forms/ProgramIcon.h"
#include "forms/Twips.h"
#include "forms/WindowFont.h"
#include "platform/Hooks.h"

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

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                  bool black) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(forms::TwipsToPixels(left, top, width, height));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    if (black) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    // Placed at a fixed spot of the screen rather than centred over its owner.
    setGeometry(forms::TwipsToPixels(2340, 1935, 5730, 3555));
    setFixedSize(size());

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    const QPixmap picture = ProgramIcon().pixmap(32, 32);
    picIcon->setPixmap(picture);
    // The picture box takes the size of its picture.
    picIcon->setGeometry(QRect(forms::TwipsToPixels(240, 240, 300, 300).topLeft(),
                               picture.deviceIndependentSize().toSize()));
    picIcon->setFocusPolicy(Qt::TabFocus);

    lblTitle = MakeLabel(this, "lblTitle", 1050, 240, 3885, 480, true);
    lblVersion = MakeLabel(this, "lblVersion", 1050, 780, 3885, 225, false);
    lblDescription = MakeLabel(this, "lblDescription", 1050, 1125, 3885, 1170, true);
    lblDisclaimer = MakeLabel(this, "lblDisclaimer", 255, 2625, 3870, 825, true);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(forms::TwipsToPixels(4245, 2625, 1260, 345));
    cmdOK->setDefault(true); // Enter; Esc rejects the dialog, which closes it the same way
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(forms::TwipsToPixels(4260, 3075, 1245, 345));

    setTabOrder(cmdOK, picIcon);
    setTabOrder(picIcon, cmdSysInfo);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, [] { StartSysInfo(); });

    Form_Load();
}

void frmAbout::Form_Load() {
    setWindowTitle(QStringLiteral("About ") + QString::fromUtf8(product::kName));
    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(product::kVersionMajor)
                            .arg(product::kVersionMinor)
                            .arg(product::kVersionPatch));
    lblTitle->setText(QString::fromUtf8(product::kName));
    lblDescription->setText(QStringLiteral("Automatically backup your files!"));
    lblDisclaimer->setText(QString::fromUtf8(product::kCopyright));
}

void frmAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The etched separator: a grey line with a white one just below it.
    QPainter painter(this);
    const int grey = forms::TwipsToPixelsY(2445);
    const int white = forms::TwipsToPixelsY(2460);
    const int right = forms::TwipsToPixelsX(5654);
    const int greyLeft = forms::TwipsToPixelsX(90);
    const int whiteLeft = forms::TwipsToPixelsX(105);
    painter.fillRect(QRect(greyLeft, grey, right - greyLeft + 1, 1), QColor(128, 128, 128));
    painter.fillRect(QRect(whiteLeft, std::max(white, grey + 1), right - whiteLeft + 1, 2),
                     Qt::white);
}

void frmAbout::StartSysInfo() {
    using namespace platform::registry;
    const std::string toolName = std::string(1, QDir::separator().toLatin1()) + "MSINFO32.EXE";
    std::string path;
    try {
        if (GetKeyValue(kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path)) {
            if (StartCommandLine(path))
                return;
        } else if (GetKeyValue(kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location",
                               "MSINFO", path) &&
                   IsPlainFile(path + toolName)) {
            path += toolName;
            if (StartCommandLine(path))
                return;
        }
    } catch (...) {
        // Every failure ends in the one message below.
    }
    platform::MsgBox("System Information Is Unavailable At This Time");
}

bool frmAbout::GetKeyValue(platform::registry::Key KeyRoot, const std::string& KeyName,
                           const std::string& SubKeyRef, std::string& KeyVal) {
    return platform::registry::GetKeyValue(KeyRoot, KeyName, SubKeyRef, KeyVal);
}
