#pragma once

#include <QWidget>

class QLabel;

// The help window: one paragraph on how to use the program. Closing it destroys it.
class Form2 : public QWidget {
    Q_OBJECT
  public:
    explicit Form2(QWidget* parent = nullptr);

    QLabel* Label1;
};
