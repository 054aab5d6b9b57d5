#include "forms/CheckBox.h"

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    // Tristate is needed to hold the greyed value; nextCheckState keeps clicks out of it.
    setTristate(true);
    // The boxes keep their classic widths; with the toolkit's wider gap between box and
    // caption, "on Folder Change" would lose its last letter.
    setStyleSheet(QStringLiteral("QCheckBox { spacing: 3px; }"));
}

int CheckBox::Value() const {
    switch (checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    }
    return 0;
}

bool CheckBox::setValue(int value) {
    switch (value) {
    case 0:
        setCheckState(Qt::Unchecked);
        return true;
    case 1:
        setCheckState(Qt::Checked);
        return true;
    case 2:
        setCheckState(Qt::PartiallyChecked);
        return true;
    default:
        return false;
    }
}

void CheckBox::nextCheckState() {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
