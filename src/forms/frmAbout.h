#pragma once

#include "platform/KeyValue.h"
#include "platform/RunChannel.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

// The About box: title, version, description and copyright, OK to close it (Enter and Esc
// too) and a button that starts the System Information tool. Closing destroys it.
class frmAbout : public QDialog {
    Q_OBJECT
  public:
    // Its message box goes through `boxes`.
    explicit frmAbout(QWidget* parent, platform::RunChannel& boxes);

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblDisclaimer;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

    // Starts the System Information tool found through the registry, or tells the user
    // that it is unavailable. Never throws.
    static void StartSysInfo(platform::RunChannel& boxes);

    // platform::registry::GetKeyValue, the box's own routine.
    static bool GetKeyValue(platform::registry::Key KeyRoot, const std::string& KeyName,
                            const std::string& SubKeyRef, std::string& KeyVal);

    using EmptyValue = platform::registry::EmptyValue;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Form_Load();

    platform::RunChannel& boxes_;
};
