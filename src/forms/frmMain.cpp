/*
 * The main window builds its widgets from the window description, binds them to named members and
 * connects their signals to handlers that mostly forward to a MainController. It also implements
 * the controller's Window interface, through which the controller reads and sets controls, drives
 * Timer1, fills the status bar, and manages the tray icon, notifications and the failure list. The
 * constructor makes controls, tray menu, focus order and connections first, then the notifier and
 * both timers, and the controller last. The handlers reach the controller through controller_, so
 * nothing may emit those signals before the constructor finishes. Tray calls share one
 * NOTIFYICONDATA, so every add, modify and delete describes the same icon.
 */
#include "forms/frmMain.h"

#include "ProductInfo.h"
#include "controller/WindowDescription.h"
#include "forms/CheckBox.h"
#include "forms/DesktopNotifier.h"
#include "forms/DirList.h"
#include "forms/DriveList.h"
#include "forms/FailureList.h"
#include "forms/Form2.h"
#include "forms/ProgramIcon.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "forms/Twips.h"
#include "forms/WindowFont.h"
#include "forms/frmAbout.h"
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
#include <QTimer>

#include <cstdlib>
#include <map>

namespace {

namespace ui = controller::windows;

// Labels wrap and hug the top of their box; only the horizontal alignment varies.
QLabel* MakeLabel(QWidget* parent, const QString& text, Qt::Alignment horizontal = Qt::AlignLeft) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// The Qt widget that shows a described control of the main window.
QWidget* MakeControl(const ui::Control& control, QWidget* parent) {
    const QString caption = QString::fromUtf8(control.caption);
    switch (control.kind) {
    case ui::Kind::Label:
        // Centre maps to AlignHCenter and Right to AlignRight; any other alignment falls back to
        // left.
        return MakeLabel(parent, caption,
                         control.align == ui::Align::Centre  ? Qt::AlignHCenter
                         : control.align == ui::Align::Right ? Qt::AlignRight
                                                             : Qt::AlignLeft);
    case ui::Kind::TextBox: {
        auto* box = new QLineEdit(caption, parent);
        if (control.align == ui::Align::Right)
            box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A text box with its own face gets that family at the description's size, given in
        // hundredths of a point and divided by 100, and always at normal weight.
        if (control.fontFace) {
            QFont face(QString::fromUtf8(control.fontFace));
            face.setPointSizeF(ui::kFontHundredthsOfPoint / 100.0);
            face.setWeight(QFont::Normal);
            box->setFont(face);
        }
        return box;
    }
    case ui::Kind::Button: {
        auto* button = new QPushButton(caption, parent);
        // A default button is the one Enter presses.
        button->setDefault(control.defaultButton);
        return button;
    }
    case ui::Kind::CheckBox:
        return new CheckBox(caption, parent);
    case ui::Kind::Frame:
        return new QGroupBox(caption, parent);
    case ui::Kind::DriveList:
        return new DriveList(parent);
    case ui::Kind::FolderList:
        return new DirList(parent);
    case ui::Kind::StatusBar:
        return new StatusBar(parent);
    // Pictures and lines get a plain QWidget below, so they still carry a name and a place for
    // findChild and the focus order.
    case ui::Kind::Picture:
    case ui::Kind::Line:
        break;
    }
    return new QWidget(parent);
}

// Bind finds a descendant by object name and cast type; a missing name or a widget of another type
// leaves the member null.
template <class Widget> void Bind(const QWidget& window, Widget*& member, const char* name) {
    member = window.findChild<Widget*>(QLatin1String(name));
}

// Each side's folder list follows its drive list, and its text box follows the folder list.
void FollowDrive(const DriveList& drive, DirList& dir) {
    // A drive that is not ready leaves the folder list where it was, without a message.
    dir.setPath(drive.CurrentFolderOn(drive.Drive()));
}

} // namespace

// Delegates to the main constructor with the window's own channel.
frmMain::frmMain(QWidget* parent) : frmMain(ownChannel_, parent) {}

frmMain::frmMain(platform::RunChannel& channel, QWidget* parent)
    : QWidget(parent), channel_(channel) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromStdString(ui::MainCaption()));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    // A fixed single border with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Only the size comes from the description, converted from twips to pixels; the window system
    // chooses the position.
    setFixedSize(
        forms::TwipsToPixels(0, 0, ui::MainWindow().width, ui::MainWindow().height).size());

    createControls();
    createTrayMenu();
    setFocusOrder();
    connectHandlers();

    notifier_ = new DesktopNotifier(this);
    connect(notifier_, &DesktopNotifier::clicked, this,
            [this] { controller_->NotificationClicked(); });
    // Activating the status bar's text opens the list of files not copied.
    connect(status, &StatusBar::textActivated, this, &frmMain::ShowFailureList);

    // Timer1 starts disarmed with interval 0, so it does not tick until the controller sets an
    // interval and enables it.
    Timer1 = new Timer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &Timer::tick, this, &frmMain::Timer1_Timer);
    // A second, separate one-second clock runs for the window's whole life and feeds Clock_Timer
    // regardless of Timer1.
    auto* clock = new QTimer(this);
    clock->setObjectName(QStringLiteral("Clock"));
    connect(clock, &QTimer::timeout, this, [this] { controller_->Clock_Timer(); });
    clock->start(1000);
    controller::Window& window = *this;
    // The controller gets this window, the settings and the channel; it is created only after
    // every connection is in place.
    controller_ = std::make_unique<controller::MainController>(window, settings_, channel_);
}

frmMain::~frmMain() {
    // The help window has no owner (it has its own taskbar button), so it goes with us here.
    delete help_.data();
}

void frmMain::createControls() {
    // Bottom first: a container before what it holds, and a control made later lies above
    // those made before it, as the description has them.
    const auto controls = ui::MainWindow().controls;
    // The description is walked back to front, so a parent is found by name only if it appears
    // later in the list than its children.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        QWidget* parent = it->parent ? findChild<QWidget*>(QLatin1String(it->parent)) : this;
        QWidget* made = MakeControl(*it, parent);
        // The object name is what Bind, setFocusOrder and the Line1-style lookups find the widget
        // by.
        made->setObjectName(QLatin1String(it->name));
        made->setGeometry(
            forms::TwipsToPixels(it->place.left, it->place.top, it->place.width, it->place.height));
    }
    // Binding runs after every control exists, so nested controls inside frameFolders are found
    // too.
    Bind(*this, Label1, "Label1");
    Bind(*this, txtMins, "txtMins");
    Bind(*this, Label7, "Label7");
    Bind(*this, Label6, "Label6");
    Bind(*this, chkFolderChange, "chkFolderChange");
    Bind(*this, cmdHide, "cmdHide");
    Bind(*this, Command5, "Command5");
    Bind(*this, Command4, "Command4");
    Bind(*this, Command3, "Command3");
    Bind(*this, frameFolders, "frameFolders");
    Bind(*this, chkStartwithWindows, "chkStartwithWindows");
    Bind(*this, Check1, "Check1");
    Bind(*this, cmdStart, "cmdStart");
    Bind(*this, status, "status");
    Bind(*this, Label8, "Label8");
    Bind(*this, Label9, "Label9");
    Bind(*this, Drive1, "Drive1");
    Bind(*this, Drive2, "Drive2");
    Bind(*this, Dir1, "Dir1");
    Bind(*this, Dir2, "Dir2");
    Bind(*this, Label4, "Label4");
    Bind(*this, txtSource, "txtSource");
    Bind(*this, Command1, "Command1");
    Bind(*this, Label5, "Label5");
    Bind(*this, txtDestination, "txtDestination");
    Bind(*this, Command2, "Command2");
}

void frmMain::createTrayMenu() {
    // Never shown as a menu bar; the tray pops it up.
    menuSystray = new QMenu(QStringLiteral("doesnt matter"), this);
    menuSystray->setObjectName(QStringLiteral("menuSystray"));
    for (const ui::MenuItem& entry : ui::TrayMenu()) {
        const QString caption = QString::fromUtf8(entry.caption);
        // A caption of "-" makes a separator, which still takes the entry's name so menuLine1 and
        // menuLine2 bind.
        QAction* item = caption == QLatin1String("-") ? menuSystray->addSeparator()
                                                      : menuSystray->addAction(caption);
        item->setObjectName(QLatin1String(entry.name));
    }
    Bind(*this, menuStart, "menuStart");
    Bind(*this, menuStop, "menuStop");
    Bind(*this, menuLine1, "menuLine1");
    Bind(*this, menuShow, "menuShow");
    Bind(*this, menuHide, "menuHide");
    Bind(*this, menuLine2, "menuLine2");
    Bind(*this, menuExit, "menuExit");
}

void frmMain::setFocusOrder() {
    // The map sorts by tab index, so the chain follows ascending tab index whatever the
    // description's order; a repeated index keeps the control listed last.
    std::map<int, QWidget*> order;
    for (const ui::Control& control : ui::MainWindow().controls) {
        QWidget* widget = findChild<QWidget*>(QLatin1String(control.name));
        // A tab index of 0 or less takes the control out of keyboard focus altogether.
        if (control.tabIndex > 0)
            order[control.tabIndex] = widget;
        else
            widget->setFocusPolicy(Qt::NoFocus);
    }
    QWidget* previous = nullptr;
    for (const auto& [place, widget] : order) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
    // The control with the lowest tab index takes the initial focus.
    order.begin()->second->setFocus();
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

// A drive change moves the folder list, whose pathChanged then reaches Dir1_Change and the text
// box.
void frmMain::Drive1_Change() {
    FollowDrive(*Drive1, *Dir1);
}
void frmMain::Drive2_Change() {
    FollowDrive(*Drive2, *Dir2);
}
void frmMain::Dir1_Change() {
    // The folder list's path goes to the source text box through the controller rather than being
    // set here.
    controller_->FolderChosen(controller::Control::txtSource, Dir1->Path().toStdString());
}
void frmMain::Dir2_Change() {
    controller_->FolderChosen(controller::Control::txtDestination, Dir2->Path().toStdString());
}

void frmMain::Command1_Click() {
    // The lists stay where they are; only the text box takes the pick.
    controller_->FolderChosen(controller::Control::txtSource,
                              FileControl::BrowseForFolder(this, txtSource->text()).toStdString());
}

// The browse dialog starts from the destination box's current text.
void frmMain::Command2_Click() {
    controller_->FolderChosen(
        controller::Control::txtDestination,
        FileControl::BrowseForFolder(this, txtDestination->text()).toStdString());
}

void frmMain::chkFolderChange_Click() {
    controller_->chkFolderChange_Click();
}

void frmMain::txtMins_Change() {
    controller_->txtMins_Change();
}

void frmMain::Command5_Click() {
    // The help window is made only when none exists, without a parent, and reused while it lives.
    if (!help_)
        help_ = new Form2;
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void frmMain::Command4_Click() {
    // The About box is owned by this window and is made only when about_ holds none.
    if (!about_)
        about_ = new frmAbout(this, channel_);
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
void frmMain::AnotherStart() {
    controller_->AnotherStart();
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
// cancel is passed by reference so the controller can refuse the unload.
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
    // Tray reports arrive as a custom event; every one is consumed here, including those with a
    // different callback message.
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
    // The controller hears of the close before the event loop is asked to end.
    controller_->CloseBox();
    event->accept();
    // The main window going ends the program, whatever other windows are open; a handler
    // still waiting lower down (a watch just stopped) returns first.
    QCoreApplication::quit();
}

// Maps the controller's control ids to widgets; an id not listed gives null, which the setters
// below ignore.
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
    // Text boxes give their text and buttons or check boxes their caption; any other widget gives
    // an empty string.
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
    // Only a CheckBox has a value; anything else reads as 0 and ignores SetValue.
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
    // Panel 1 of the status bar holds the status text.
    QLabel& panel = *status->Panel(1);
    panel.setText(QString::fromStdString(text));
    // Kept so a click on the status can open the failure list with these names.
    notCopied_ = QString::fromStdString(notCopied);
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

// The timer accessors go straight to Timer1, so setting the interval restarts its count.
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
    channel_.MsgBox(text);
}

void frmMain::AddTrayIcon(const std::string& tip) {
    using namespace modSystray;
    // Fills the shared icon data: id 1, the window as owner, and WM_MOUSEMOVE as the callback
    // message that event() checks for.
    TrayIconData.cbSize = kNotifyIconDataSize;
    TrayIconData.hWnd = this;
    TrayIconData.uID = 1;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconData.uCallbackMessage = WM_MOUSEMOVE;
    TrayIconData.hIcon = windowIcon();
    TrayIconData.szTip = TipField(QString::fromStdString(tip));
    Shell_NotifyIcon(NIM_ADD, TrayIconData);
    // The tray menu is attached only when a Qt tray icon stands for this data.
    if (QSystemTrayIcon* icon = TrayIconFor(TrayIconData))
        icon->setContextMenu(menuSystray);
}

void frmMain::RemoveTrayIcon() {
    // Deletion uses the same shared data, so it matches the icon that AddTrayIcon added.
    modSystray::Shell_NotifyIcon(modSystray::NIM_DELETE, modSystray::TrayIconData);
}

void frmMain::PopupTrayMenu() {
    // Where Qt or the tray host opens the icon's menu itself, it is already open.
    if (!menuSystray->isVisible())
        menuSystray->popup(QCursor::pos());
}

void frmMain::SetFailureList(std::vector<std::string> lines, const std::string& logPath) {
    failureLines_.clear();
    failureLines_.reserve(qsizetype(lines.size()));
    for (const std::string& line : lines)
        failureLines_.append(QString::fromStdString(line));
    logPath_ = QString::fromStdString(logPath);
    // A failure list already open is refreshed at once with the new lines and log path.
    if (failures_)
        failures_->setList(failureLines_, logPath_);
}

void frmMain::ShowFailureList() {
    // Without not-copied text there is nothing to list, and no window opens.
    if (notCopied_.isEmpty())
        return;
    if (!failures_) {
        // Made once; it deletes itself on close.
        failures_ = new FailureList(this);
        failures_->setAttribute(Qt::WA_DeleteOnClose);
    }
    // A status set without a list of its own lists what its tip shows.
    failures_->setList(
        failureLines_.isEmpty() ? notCopied_.split(QLatin1Char('\n')) : failureLines_, logPath_);
    failures_->show();
    failures_->raise();
    failures_->activateWindow();
}

void frmMain::SetTrayState(bool failed, const std::string& tip) {
    using namespace modSystray;
    TrayIconData.hIcon = failed ? FailedProgramIcon() : windowIcon();
    TrayIconData.szTip = TipField(QString::fromStdString(tip));
    // A copy whose flags name only icon and tip changes just those, while TrayIconData keeps its
    // full flags for later calls.
    NOTIFYICONDATA change = TrayIconData;
    change.uFlags = NIF_ICON | NIF_TIP;
    Shell_NotifyIcon(NIM_MODIFY, change);
}

bool frmMain::OnScreen() const {
    // Hidden or minimized both count as off screen.
    return isVisible() && !isMinimized();
}

void frmMain::Notify(const std::string& title, const std::string& text, bool failure) {
    const QString t = QString::fromStdString(title), body = QString::fromStdString(text);
    // Every notification is also kept as title, newline, body.
    notifications_.append(t + QLatin1Char('\n') + body);
    notifier_->notify(t, body, failure, modSystray::TrayIconFor(modSystray::TrayIconData));
}

void frmMain::EndProgram() {
    // std::_Exit ends the process at once, without destructors or exit handlers, unlike the
    // QCoreApplication::quit in closeEvent.
    std::_Exit(0);
}
