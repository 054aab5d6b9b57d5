#pragma once

#include "platform/qt/Registry.h"

#include <QDialog>

#include <stdexcept>
#include <string>

class QLabel;
class QPushButton;

// The About box: title, version, description and copyright, OK to close it (Enter and Esc
// too) and a button that starts the System Information tool. Closing destroys it.
class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblDisclaimer;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

    // Starts the System Information tool found through the registry, or tells the user
    // that it is unavailable. Never throws.
    static void StartSysInfo();

    // Reads the value `SubKeyRef` of key `KeyName` below `KeyRoot` into `KeyVal` (8-bit
    // text). False, with `KeyVal` emptied, when the key cannot be opened or the value cannot
    // be read (missing, or over 1024 bytes). A string keeps its text without the
    // terminating NUL; a double word is appended to what `KeyVal` held, as a number; any
    // other type leaves `KeyVal` as it was. A value of 0 bytes throws EmptyValue.
    static bool GetKeyValue(platform::registry::Key KeyRoot, const std::string& KeyName,
                            const std::string& SubKeyRef, std::string& KeyVal);

    struct EmptyValue : std::runtime_error {
        EmptyValue() : std::runtime_error("registry value holds no bytes") {}
    };

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Form_Load();
};
