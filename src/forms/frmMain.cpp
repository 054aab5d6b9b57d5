#include "forms/frmMain.h"

#include "ProductInfo.h"
#include "engine/FileSync.h"
#include "forms/CheckBox.h"
#include "forms/DirList.h"
#include "forms/DriveList.h"
#include "forms/Form2.h"
#include "forms/NumberText.h"
#include "forms/ProgramIcon.h"
#include "forms/RunSummary.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "forms/TrayReport.h"
#include "forms/WindowFont.h"
#include "forms/frmAbout.h"
#include "platform/Hooks.h"
#include "platform/qt/Twips.h"
#include "system/FileControl.h"
#include "system/modSystray.h"
#include "watch/FileDetect.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <exception>
#include <utility>

namespace {

template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(platform::TwipsToPixels(left, top, width, height));
    return control;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, Qt::Alignment horizontal = Qt::AlignLeft) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QAction* MakeItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = caption == QLatin1String("-") ? menu->addSeparator() : menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

// Each side's folder list follows its drive list, and its text box follows the folder list.
void FollowDrive(const DriveList& drive, DirList& dir) {
    // A drive that is not ready leaves the folder list where it was, without a message.
    dir.setPath(drive.CurrentFolderOn(drive.Drive()));
}

void ShowFolder(const DirList& dir, QLineEdit& box) {
    box.setText(dir.Path());
    FileControl::SaveControlSetting(box, box.text());
}

} // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(product::kName) +
                   QLatin1String(", Folder Back-up Utility by ") +
                   QLatin1String(product::kSiteName));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    // A fixed single border with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(platform::TwipsToPixels(0, 0, 11235, 6735).size());

    createControls();
    createTrayMenu();
    setFocusOrder();
    connectHandlers();

    Timer1 = new Timer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &Timer::tick, this, &frmMain::Timer1_Timer);
    Timer1->setInterval(60000);
    Timer1->setEnabled(true);
}

frmMain::~frmMain() {
    // The help window has no owner (it has its own taskbar button), so it goes with us here.
    delete help_.data();
}

void frmMain::createControls() {
    Label1 =
        Place(MakeLabel(this, QStringLiteral("Back up Every:")), "Label1", 120, 180, 1335, 255);
    txtMins = Place(new QLineEdit(QStringLiteral("1"), this), "txtMins", 1320, 120, 375, 285);
    txtMins->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(8.25);
    verdana.setWeight(QFont::Normal);
    txtMins->setFont(verdana);
    Label7 = Place(MakeLabel(this, QStringLiteral("minute(s)")), "Label7", 1800, 195, 975, 255);
    Label6 = Place(MakeLabel(this, QStringLiteral("/ or /"), Qt::AlignHCenter), "Label6", 2640, 195,
                   375, 255);
    chkFolderChange = Place(new CheckBox(QStringLiteral("on Folder Change"), this),
                            "chkFolderChange", 3240, 120, 1575, 375);
    cmdHide =
        Place(new QPushButton(QStringLiteral("&Hide"), this), "cmdHide", 6480, 120, 1095, 255);
    Command5 =
        Place(new QPushButton(QStringLiteral("H&elp"), this), "Command5", 7680, 120, 1095, 255);
    Command4 =
        Place(new QPushButton(QStringLiteral("&About"), this), "Command4", 8880, 120, 1095, 255);
    Command3 =
        Place(new QPushButton(QStringLiteral("E&xit"), this), "Command3", 10080, 120, 1095, 255);
    frameFolders = Place(new QGroupBox(QStringLiteral("Folder Options"), this), "frameFolders", 120,
                         600, 10935, 5295);
    createFolderControls();
    chkStartwithWindows = Place(new CheckBox(QStringLiteral("Start With Windows?"), this),
                                "chkStartwithWindows", 120, 6000, 2055, 255);
    Check1 = Place(new CheckBox(QStringLiteral("Start backup automatically"), this), "Check1", 2400,
                   6000, 4215, 255);
    cmdStart =
        Place(new QPushButton(QStringLiteral("Start"), this), "cmdStart", 9240, 6000, 1815, 375);
    status = Place(new StatusBar(this), "status", 0, 6465, 11235, 270);
}

void frmMain::createFolderControls() {
    QGroupBox* frame = frameFolders;
    Label8 = Place(MakeLabel(frame, QStringLiteral("Source:")), "Label8", 240, 240, 975, 255);
    Label9 =
        Place(MakeLabel(frame, QStringLiteral("Destination:")), "Label9", 5520, 240, 2775, 255);
    Drive1 = Place(new DriveList(frame), "Drive1", 240, 480, 5055, 315);
    Drive2 = Place(new DriveList(frame), "Drive2", 5520, 480, 5175, 315);
    Dir1 = Place(new DirList(frame), "Dir1", 240, 840, 5055, 3690);
    Dir2 = Place(new DirList(frame), "Dir2", 5520, 840, 5175, 3690);
    Label4 = Place(MakeLabel(frame, QStringLiteral("Source:")), "Label4", 240, 4680, 975, 255);
    txtSource = Place(new QLineEdit(frame), "txtSource", 960, 4680, 3735, 375);
    Command1 =
        Place(new QPushButton(QStringLiteral("..."), frame), "Command1", 4920, 4680, 375, 375);
    Label5 =
        Place(MakeLabel(frame, QStringLiteral("Destination:")), "Label5", 5520, 4680, 2775, 255);
    txtDestination = Place(new QLineEdit(frame), "txtDestination", 6480, 4680, 3735, 375);
    Command2 =
        Place(new QPushButton(QStringLiteral("..."), frame), "Command2", 10320, 4680, 375, 375);
}

void frmMain::createTrayMenu() {
    // Never shown as a menu bar; the tray pops it up.
    menuSystray = new QMenu(QStringLiteral("doesnt matter"), this);
    menuSystray->setObjectName(QStringLiteral("menuSystray"));
    menuStart = MakeItem(menuSystray, "menuStart", QStringLiteral("Start Monitor"));
    menuStop = MakeItem(menuSystray, "menuStop", QStringLiteral("Stop Monitor"));
    menuLine1 = MakeItem(menuSystray, "menuLine1", QStringLiteral("-"));
    menuShow = MakeItem(menuSystray, "menuShow", QStringLiteral("Show"));
    menuHide = MakeItem(menuSystray, "menuHide", QStringLiteral("Hide"));
    menuLine2 = MakeItem(menuSystray, "menuLine2", QStringLiteral("-"));
    menuExit = MakeItem(menuSystray, "menuExit", QStringLiteral("Exit"));
}

void frmMain::setFocusOrder() {
    QWidget* const order[] = {cmdStart,  txtMins,  chkFolderChange, Command1,
                              txtSource, Command2, txtDestination,  chkStartwithWindows,
                              cmdHide,   Drive1,   Drive2,          Dir1,
                              Dir2,      Command3, Command4,        Command5,
                              Check1};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    cmdStart->setFocus();
}

void frmMain::connectHandlers() {
    // Signals that also fire on a change made from code, so code and user raise the same
    // handler; the folder text boxes have none.
    connect(Drive1, &QComboBox::currentIndexChanged, this, &frmMain::Drive1_Change);
    connect(Drive2, &QComboBox::currentIndexChanged, this, &frmMain::Drive2_Change);
    connect(Dir1, &DirList::pathChanged, this, &frmMain::Dir1_Change);
    connect(Dir2, &DirList::pathChanged, this, &frmMain::Dir2_Change);
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2_Click);
    connect(chkFolderChange, &QCheckBox::stateChanged, this, &frmMain::chkFolderChange_Click);
    connect(txtMins, &QLineEdit::textChanged, this, &frmMain::txtMins_Change);
    connect(Command5, &QPushButton::clicked, this, &frmMain::Command5_Click);
    connect(Command4, &QPushButton::clicked, this, &frmMain::Command4_Click);

    connect(cmdStart, &QPushButton::clicked, this, &frmMain::cmdStart_Click);
    connect(menuStart, &QAction::triggered, this, &frmMain::menuStart_Click);
    connect(menuStop, &QAction::triggered, this, &frmMain::menuStop_Click);
    connect(menuShow, &QAction::triggered, this, &frmMain::menuShow_Click);
    connect(menuHide, &QAction::triggered, this, &frmMain::menuHide_Click);
    connect(menuExit, &QAction::triggered, this, &frmMain::menuExit_Click);
    connect(cmdHide, &QPushButton::clicked, this, &frmMain::cmdHide_Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(Check1, &QCheckBox::stateChanged, this, &frmMain::Check1_Click);
    connect(chkStartwithWindows, &QCheckBox::stateChanged, this,
            &frmMain::chkStartwithWindows_Click);
}

void frmMain::Drive1_Change() {
    FollowDrive(*Drive1, *Dir1);
}
void frmMain::Drive2_Change() {
    FollowDrive(*Drive2, *Dir2);
}
void frmMain::Dir1_Change() {
    ShowFolder(*Dir1, *txtSource);
}
void frmMain::Dir2_Change() {
    ShowFolder(*Dir2, *txtDestination);
}

void frmMain::Command1_Click() {
    // The lists stay where they are; only the text box takes the pick, even an empty one.
    txtSource->setText(FileControl::BrowseForFolder(this));
    FileControl::SaveControlSetting(*txtSource, txtSource->text());
}

void frmMain::Command2_Click() {
    txtDestination->setText(FileControl::BrowseForFolder(this));
    FileControl::SaveControlSetting(*txtDestination, txtDestination->text());
}

void frmMain::chkFolderChange_Click() {
    FileControl::SaveControlSetting(*chkFolderChange, QString::number(chkFolderChange->Value()));
    // Watching needs no period; a greyed box counts as "not unticked" here too.
    txtMins->setEnabled(chkFolderChange->Value() == 0);
}

void frmMain::txtMins_Change() {
    FileControl::SaveControlSetting(*txtMins, txtMins->text());
}

void frmMain::Command5_Click() {
    if (!help_)
        help_ = new Form2;
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void frmMain::Command4_Click() {
    if (!about_)
        about_ = new frmAbout(this);
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void frmMain::cmdStart_Click() {
    if (cmdStart->text() != QLatin1String("Start")) {
        stopMonitoring();
        return;
    }
    cmdStart->setText(QStringLiteral("Stop"));
    if (txtMins->text().isEmpty()) {
        platform::MsgBox(
            "You must enter the amount of minutes before backup. Suggested Value is 1.");
        return;
    }
    if (txtDestination->text().isEmpty() || txtSource->text().isEmpty()) {
        platform::MsgBox("You must enter a Source Directory and Destination Directory!");
        return;
    }
    backupRun();
    // A Stop handled during the run has set the caption back: it wins.
    if (cmdStart->text() != QLatin1String("Stop"))
        return;
    if (chkFolderChange->Value() == 1) {
        FileDetect::WatchFolder(QFile::encodeName(txtSource->text()).toStdString());
        return;
    }
    startTimerMonitoring();
}

void frmMain::Timer1_Timer() {
    backupRun();
}

void frmMain::menuStart_Click() {
    if (chkFolderChange->Value() == 1) {
        FileDetect::WatchFolder(QFile::encodeName(txtSource->text()).toStdString());
        return;
    }
    startTimerMonitoring();
    cmdStart->setText(QStringLiteral("Stop"));
}

void frmMain::menuStop_Click() {
    stopMonitoring();
}

void frmMain::startTimerMonitoring() {
    // An empty box leaves the timer as it is; a text that is no number arms it with 0.
    if (txtMins->text().isEmpty())
        return;
    Timer1->setInterval(BackupPeriod(txtMins->text()));
    Timer1->setEnabled(true);
}

void frmMain::stopMonitoring() {
    FileDetect::StopWatching();
    Timer1->setEnabled(false);
    cmdStart->setText(QStringLiteral("Start"));
}

void frmMain::backupRun() {
    QLabel& panel = *status->Panel(1);
    panel.setText(QStringLiteral("Backing up..."));
    panel.setToolTip(QString());
    FileSync::SyncReport report;
    const QString source = txtSource->text();
    const QString destination = txtDestination->text();
    // Before any folder is chosen there is nothing to back up, and nothing to report.
    if (!source.isEmpty() && !destination.isEmpty()) {
        ++runDepth_;
        try {
            FileSync::SyncFolder(QFile::encodeName(source).toStdString(),
                                 QFile::encodeName(destination).toStdString(), &report);
        } catch (const std::exception& e) {
            // The run stopped where it was; that is a failure the user must see.
            report.notCopied.push_back({QFile::encodeName(source).toStdString(), e.what()});
        }
        --runDepth_;
    }
    panel.setText(StatusAfterRun(report));
    if (const QString list = NotCopiedList(report); !list.isEmpty())
        panel.setToolTip(
            QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(list.toHtmlEscaped()));
}

void frmMain::menuShow_Click() {
    restoreWindow();
}

void frmMain::menuHide_Click() {
    hideWindow();
}

void frmMain::cmdHide_Click() {
    hideWindow();
    FileControl::SaveHideFlag();
}

void frmMain::hideWindow() {
    // Without a tray there would be no way back to a hidden window.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void frmMain::restoreWindow() {
    // Undoes the minimising that stands in for hiding where there is no tray.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void frmMain::Form_MouseMove(int /*button*/, int /*shift*/, double x, double /*y*/) {
    switch (DecodeTrayReport(vbTwips, x, platform::TwipsPerPixelX())) {
    case modSystray::WM_LBUTTONDBLCLK:
        setWindowState(Qt::WindowNoState);
        show();
        raise();
        activateWindow();
        break;
    case modSystray::WM_RBUTTONUP:
        // Where Qt or the tray host opens the icon's menu itself, it is already open.
        if (!menuSystray->isVisible())
            menuSystray->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

bool frmMain::event(QEvent* event) {
    if (event->type() == modSystray::TrayReportEvent::type()) {
        const auto* report = static_cast<const modSystray::TrayReportEvent*>(event);
        // The shell puts the tray's mouse message where a mouse move has its X in pixels;
        // the window reads X in its own scale.
        if (report->callbackMessage() == std::uint32_t(modSystray::WM_MOUSEMOVE))
            Form_MouseMove(0, 0, report->mouseMessage() * platform::TwipsPerPixelX(), 0);
        return true;
    }
    return QWidget::event(event);
}

void frmMain::Form_Load() {
    using namespace modSystray;
    TrayIconData.cbSize = kNotifyIconDataSize;
    TrayIconData.hWnd = this;
    TrayIconData.uID = 1;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconData.uCallbackMessage = WM_MOUSEMOVE;
    TrayIconData.hIcon = windowIcon();
    TrayIconData.szTip = TipField(QString::fromUtf8(product::kName) + QLatin1String(" by ") +
                                  QLatin1String(product::kSiteName));
    Shell_NotifyIcon(NIM_ADD, TrayIconData);
    if (QSystemTrayIcon* icon = TrayIconFor(TrayIconData))
        icon->setContextMenu(menuSystray);

    txtSource->setText(FileControl::LoadControlSetting(*txtSource));
    if (const QString stored = FileControl::LoadControlSetting(*chkFolderChange); !stored.isEmpty())
        chkFolderChange->setValue(CheckBoxValue(stored));
    txtDestination->setText(FileControl::LoadControlSetting(*txtDestination));

    if (TruthValue(FileControl::ReadHideFlag()))
        hideWindow();
    else
        show();

    chkStartwithWindows->setValue(CheckBoxValue(FileControl::ReadAutoBoot()));

    if (FileControl::ReadAutoStartBackup() == QLatin1String("true")) {
        Check1->setValue(1);
        cmdStart_Click();
    }
}

void frmMain::Check1_Click() {
    FileControl::SaveAutoStartBackup(Check1->Value() == 1);
}

void frmMain::chkStartwithWindows_Click() {
    const int value = chkStartwithWindows->Value();
    FileControl::SaveAutoBoot(value);
    if (value == 0)
        modSystray::DisableAutoStart(modSystray::AutoStartPath(), modSystray::AutoStartValueName());
    else if (value == 1)
        modSystray::EnableAutoStart(modSystray::AutoStartPath(), modSystray::AutoStartValueName());
}

void frmMain::Form_QueryUnload(int& /*cancel*/, int /*unloadMode*/) {
    FileDetect::StopWatching();
}

void frmMain::Form_Unload(int& /*cancel*/) {
    modSystray::Shell_NotifyIcon(modSystray::NIM_DELETE, modSystray::TrayIconData);
    FileDetect::StopWatching();
}

void frmMain::unload() {
    if (std::exchange(unloaded_, true))
        return;
    // A window that is going starts no more runs, not even while the watch it stops lets
    // pending events through.
    Timer1->setEnabled(false);
    int cancel = 0;
    Form_QueryUnload(cancel, 0);
    Form_Unload(cancel);
}

void frmMain::endProgram() {
    // Settings are on disk at every save; only the copies cut short here need tidying.
    FileSync::RemoveTemporaryFiles();
    std::_Exit(0);
}

void frmMain::menuExit_Click() {
    unload();
    endProgram();
}

void frmMain::Command3_Click() {
    menuExit_Click();
}

void frmMain::closeEvent(QCloseEvent* event) {
    unload();
    // Closed from inside a run: the run must not go on writing into a window that has
    // gone, so the program ends here, as Exit does.
    if (runDepth_ > 0)
        endProgram();
    event->accept();
    // The main window going ends the program, whatever other windows are open; a handler
    // still waiting lower down (a watch just stopped) returns first.
    QCoreApplication::quit();
}
