#pragma once

#include "controller/MainController.h"
#include "controller/StoredSettings.h"
#include "controller/Window.h"
#include "forms/FailureList.h"
#include "forms/QtRunChannel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CheckBox;
class DesktopNotifier;
class DirList;
class DriveList;
class Form2;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class StatusBar;
class Timer;
class frmAbout;

// The main window of the Qt edition: the controls, their layout and their wiring to the
// shared behaviour (MainController). Its controls are public and carry the names the rest
// of the program uses for them (also as objectName).
class frmMain : public QWidget, private controller::Window {
    Q_OBJECT
  public:
    explicit frmMain(QWidget* parent = nullptr);
    // Runs, watches and message boxes go through `channel` instead of the window's own.
    explicit frmMain(platform::RunChannel& channel, QWidget* parent = nullptr);
    ~frmMain() override;

    QLabel* Label1;
    QLineEdit* txtMins;
    QLabel* Label7;
    QLabel* Label6;
    CheckBox* chkFolderChange;
    QPushButton* cmdHide;
    QPushButton* Command5;
    QPushButton* Command4;
    QPushButton* Command3;
    QGroupBox* frameFolders;
    CheckBox* chkStartwithWindows;
    CheckBox* Check1;
    QPushButton* cmdStart;
    StatusBar* status;

    // Inside frameFolders: the source side on the left, the destination side on the right.
    QLabel* Label8;
    QLabel* Label9;
    DriveList* Drive1;
    DriveList* Drive2;
    DirList* Dir1;
    DirList* Dir2;
    QLabel* Label4;
    QLineEdit* txtSource;
    QPushButton* Command1;
    QLabel* Label5;
    QLineEdit* txtDestination;
    QPushButton* Command2;

    // Not visible: the backup timer and the tray's popup menu.
    Timer* Timer1;
    QMenu* menuSystray;
    QAction* menuStart;
    QAction* menuStop;
    QAction* menuLine1;
    QAction* menuShow;
    QAction* menuHide;
    QAction* menuLine2;
    QAction* menuExit;

  public slots:
    // Folder fields: drive list -> folder list -> text box -> settings store.
    void Drive1_Change();
    void Drive2_Change();
    void Dir1_Change();
    void Dir2_Change();
    void Command1_Click();
    void Command2_Click();
    void chkFolderChange_Click();
    void txtMins_Change();
    void Command5_Click();
    void Command4_Click();

    // Monitoring: Start/Stop by the button's caption, the backup timer, the tray's items.
    void cmdStart_Click();
    void Timer1_Timer();
    void menuStart_Click();
    void menuStop_Click();
    void menuShow_Click();
    void menuHide_Click();
    void menuExit_Click();
    void cmdHide_Click();
    void Command3_Click();
    void Check1_Click();
    void chkStartwithWindows_Click();
    // The program was started again on this desktop.
    void AnotherStart();

  public:
    // Start-up: adds the tray icon, restores the fields and options, shows or hides the
    // window, and starts backing up when so stored. Returns only when what it started
    // has returned (a watch: once stopped).
    void Form_Load();
    // Both stop a watch; Unload also removes the tray icon. Neither cancels.
    void Form_QueryUnload(int& cancel, int unloadMode);
    void Form_Unload(int& cancel);
    // Tray reports: `x` carries the tray's mouse message in the window's scale (twips).
    void Form_MouseMove(int button, int shift, double x, double y);

    // Backup runs this window has under way, nested ones included.
    int RunsInProgress() const { return controller_->RunsInProgress(); }
    controller::MainController& Behaviour() { return *controller_; }

    // The list of items not copied, once opened (null before, and after it was closed).
    FailureList* OpenFailureList() const { return failures_; }
    // The items the status panel reports, one a line.
    const QString& NotCopied() const { return notCopied_; }
    // The notifications raised, for tests: title and text, in order.
    const QStringList& Notifications() const { return notifications_; }

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void createTrayMenu();
    void setFocusOrder();
    void connectHandlers();

    // controller::Window over the controls above.
    std::string Text(controller::Control control) const override;
    void SetText(controller::Control control, const std::string& text) override;
    int Value(controller::Control control) const override;
    void SetValue(controller::Control control, int value) override;
    void SetEnabled(controller::Control control, bool enabled) override;
    void SetStatus(const std::string& text, const std::string& notCopied) override;
    void SetVisible(bool visible) override;
    void SetMinimized(bool minimized) override;
    void BringToFront() override;
    bool TrayAvailable() const override;
    double TwipsPerPixelX() const override;
    int TimerInterval() const override;
    void SetTimerInterval(int milliseconds) override;
    bool TimerEnabled() const override;
    void SetTimerEnabled(bool enabled) override;
    void MsgBox(const std::string& text) override;
    void AddTrayIcon(const std::string& tip) override;
    void RemoveTrayIcon() override;
    void PopupTrayMenu() override;
    [[noreturn]] void EndProgram() override;
    void ShowFailureList() override;
    void SetFailureList(std::vector<std::string> lines, const std::string& logPath) override;
    void SetTrayState(bool failed, const std::string& tip) override;
    bool OnScreen() const override;
    void Notify(const std::string& title, const std::string& text, bool failure) override;

    QWidget* control(controller::Control control) const;

    QtRunChannel ownChannel_;
    platform::RunChannel& channel_;
    QPointer<Form2> help_;
    QPointer<frmAbout> about_;
    QPointer<FailureList> failures_;
    QString notCopied_;
    QStringList failureLines_;
    QString logPath_;
    QStringList notifications_;
    DesktopNotifier* notifier_;
    controller::StoredSettings settings_;
    std::unique_ptr<controller::MainController> controller_;
};
