#pragma once

#include <QCheckBox>

// A check box whose value is 0 (unticked), 1 (ticked) or 2 (greyed). The user toggles
// between 0 and 1 only; 2 can be set from code. Every change of the value, by the user or
// by setValue, emits stateChanged, so one handler serves both.
class CheckBox : public QCheckBox {
    Q_OBJECT
  public:
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);

    int Value() const;
    // Values other than 0, 1 and 2 are refused and leave the box as it is.
    bool setValue(int value);

  protected:
    void nextCheckState() override;
};
