#pragma once

#include <QFont>

// The font every window uses for its controls. The layouts are measured for a narrow
// 8.25 pt sans serif; the desktop's family at that size, semi-condensed where the family
// has such a face, keeps each caption within its control.
QFont WindowFont();
