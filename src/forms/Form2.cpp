/*
 * Builds the help window from its stored description. The window size and the label's place come
 * in twips and are turned into pixels, and the help text fills the label.
 */
#include "forms/Form2.h"

#include "controller/WindowDescription.h"
#include "forms/ProgramIcon.h"
#include "forms/Twips.h"
#include "forms/WindowFont.h"

#include <QLabel>

namespace ui = controller::windows;

Form2::Form2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(ui::HelpCaption()));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    const ui::Window& description = ui::HelpWindow();
    // Only the size of the converted rectangle is used; its origin is zero.
    resize(forms::TwipsToPixels(0, 0, description.width, description.height).size());

    // The label keeps its place and size when the window is resized.
    const ui::Place place = ui::Find(description, "Label1")->place;
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(forms::TwipsToPixels(place.left, place.top, place.width, place.height));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wrapped inside the fixed rectangle, so long text breaks into lines rather than running past
    // its right edge.
    Label1->setWordWrap(true);
    Label1->setText(QString::fromStdString(ui::HelpText()));
}
