#include "forms/frmMain.h"

#include "ProductInfo.h"
#include "forms/CheckBox.h"
#include "forms/DirList.h"
#include "forms/DriveList.h"
#include "forms/Form2.h"
#include "forms/ProgramIcon.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "forms/Twips.h"
#include "forms/WindowFont.h"
#include "forms/frmAbout.h"
#include "platform/Hooks.h"
#include "system/FileControl.h"
#include "system/modSystray.h"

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

namespace {

template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(forms::TwipsToPixels(left, top, width, height));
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
    setFixedSize(forms::TwipsToPixels(0, 0, 11235, 6735).size());

    createControls();
    createTrayMenu();
    setFocusOrder();
    connectHandlers();

    Timer1 = new Timer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &Timer::tick, this, &frmMain::Timer1_Timer);
    controller::Window& window = *this;
    controller_ = std::make_unique<controller::MainController>(window, settings_);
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
    controller_->FolderChosen(controller::Control::txtSource, Dir1->Path().toStdString());
}
void frmMain::Dir2_Change() {
    controller_->FolderChosen(controller::Control::txtDestination, Dir2->Path().toStdString());
}

void frmMain::Command1_Click() {
    // The lists stay where they are; only the text box takes the pick, even an empty one.
    controller_->FolderChosen(controller::Control::txtSource,
                              FileControl::BrowseForFolder(this).toStdString());
}

void frmMain::Command2_Click() {
    controller_->FolderChosen(controller::Control::txtDestination,
                              FileControl::BrowseForFolder(this).toStdString());
}

void frmMain::chkFolderChange_Click() {
    controller_->chkFolderChange_Click();
}

void frmMain::txtMins_Change() {
    controller_->txtMins_Change();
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
    controller_->cmdStart_Click();
}
void frmMain::Timer1_Timer() {
    controller_->Timer1_Timer();
}
void frmMain::menuStart_Click() {
    controller_->menuStart_Click();
}
void frmMain::menuStop_Click() {
    controller_->menuStop_Click();
}
void frmMain::menuShow_Click() {
    controller_->menuShow_Click();
}
void frmMain::menuHide_Click() {
    controller_->menuHide_Click();
}
void frmMain::cmdHide_Click() {
    controller_->cmdHide_Click();
}
void frmMain::Check1_Click() {
    controller_->Check1_Click();
}
void frmMain::chkStartwithWindows_Click() {
    controller_->chkStartwithWindows_Click();
}
void frmMain::Form_Load() {
    controller_->Form_Load();
}
void frmMain::Form_QueryUnload(int& cancel, int unloadMode) {
    controller_->Form_QueryUnload(cancel, unloadMode);
}
void frmMain::Form_Unload(int& cancel) {
    controller_->Form_Unload(cancel);
}
void frmMain::Form_MouseMove(int button, int shift, double x, double y) {
    controller_->Form_MouseMove(button, shift, x, y);
}
void frmMain::menuExit_Click() {
    controller_->menuExit_Click();
}
void frmMain::Command3_Click() {
    controller_->Command3_Click();
}

bool frmMain::event(QEvent* event) {
    if (event->type() == modSystray::TrayReportEvent::type()) {
        const auto* report = static_cast<const modSystray::TrayReportEvent*>(event);
        // The shell puts the tray's mouse message where a mouse move has its X in pixels;
        // the window reads X in its own scale.
        if (report->callbackMessage() == std::uint32_t(modSystray::WM_MOUSEMOVE))
            Form_MouseMove(0, 0, report->mouseMessage() * forms::TwipsPerPixelX(), 0);
        return true;
    }
    return QWidget::event(event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    controller_->CloseBox();
    event->accept();
    // The main window going ends the program, whatever other windows are open; a handler
    // still waiting lower down (a watch just stopped) returns first.
    QCoreApplication::quit();
}

QWidget* frmMain::control(controller::Control which) const {
    using controller::Control;
    switch (which) {
    case Control::txtMins:
        return txtMins;
    case Control::txtSource:
        return txtSource;
    case Control::txtDestination:
        return txtDestination;
    case Control::chkFolderChange:
        return chkFolderChange;
    case Control::chkStartwithWindows:
        return chkStartwithWindows;
    case Control::Check1:
        return Check1;
    case Control::cmdStart:
        return cmdStart;
    }
    return nullptr;
}

std::string frmMain::Text(controller::Control which) const {
    QWidget* widget = control(which);
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        return box->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().toStdString();
    return std::string();
}

void frmMain::SetText(controller::Control which, const std::string& text) {
    QWidget* widget = control(which);
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        box->setText(QString::fromStdString(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(QString::fromStdString(text));
}

int frmMain::Value(controller::Control which) const {
    auto* box = qobject_cast<CheckBox*>(control(which));
    return box ? box->Value() : 0;
}

void frmMain::SetValue(controller::Control which, int value) {
    if (auto* box = qobject_cast<CheckBox*>(control(which)))
        box->setValue(value);
}

void frmMain::SetEnabled(controller::Control which, bool enabled) {
    if (QWidget* widget = control(which))
        widget->setEnabled(enabled);
}

void frmMain::SetStatus(const std::string& text, const std::string& notCopied) {
    QLabel& panel = *status->Panel(1);
    panel.setText(QString::fromStdString(text));
    // Rich text keeps the lines as they are; names are escaped, never read as markup.
    panel.setToolTip(notCopied.empty()
                         ? QString()
                         : QStringLiteral("<p style=\"white-space:pre\">%1</p>")
                               .arg(QString::fromStdString(notCopied).toHtmlEscaped()));
}

void frmMain::SetVisible(bool visible) {
    setVisible(visible);
}

void frmMain::SetMinimized(bool minimized) {
    if (minimized)
        showMinimized();
    else
        setWindowState(windowState() & ~Qt::WindowMinimized);
}

void frmMain::BringToFront() {
    raise();
    activateWindow();
}

bool frmMain::TrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

double frmMain::TwipsPerPixelX() const {
    return forms::TwipsPerPixelX();
}

int frmMain::TimerInterval() const {
    return Timer1->Interval();
}

void frmMain::SetTimerInterval(int milliseconds) {
    Timer1->setInterval(milliseconds);
}

bool frmMain::TimerEnabled() const {
    return Timer1->Enabled();
}

void frmMain::SetTimerEnabled(bool enabled) {
    Timer1->setEnabled(enabled);
}

void frmMain::MsgBox(const std::string& text) {
    platform::MsgBox(text);
}

void frmMain::AddTrayIcon(const std::string& tip) {
    using namespace modSystray;
    TrayIconData.cbSize = kNotifyIconDataSize;
    TrayIconData.hWnd = this;
    TrayIconData.uID = 1;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconData.uCallbackMessage = WM_MOUSEMOVE;
    TrayIconData.hIcon = windowIcon();
    TrayIconData.szTip = TipField(QString::fromStdString(tip));
    Shell_NotifyIcon(NIM_ADD, TrayIconData);
    if (QSystemTrayIcon* icon = TrayIconFor(TrayIconData))
        icon->setContextMenu(menuSystray);
}

void frmMain::RemoveTrayIcon() {
    modSystray::Shell_NotifyIcon(modSystray::NIM_DELETE, modSystray::TrayIconData);
}

void frmMain::PopupTrayMenu() {
    // Where Qt or the tray host opens the icon's menu itself, it is already open.
    if (!menuSystray->isVisible())
        menuSystray->popup(QCursor::pos());
}

void frmMain::EndProgram() {
    std::_Exit(0);
}
