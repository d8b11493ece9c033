/*
 * The constructor sets the caption, size and font; showEvent lets QDialog show first, then centres
 * the window with OpenAt, and only then runs the subclass's FormShow.
 */
#include "ProgramDialog.h"

#include "Look.h"

#include <QShowEvent>

TProgramDialog::TProgramDialog(QWidget* parent, Qt::WindowFlags flags, const QString& caption,
                               int clientWidth, int clientHeight, Frame frame)
    : QDialog(parent, flags) {
    setWindowTitle(caption);
    // Fixed pins the minimum and maximum to the given size; Sizeable only sets the starting size,
    // which the user may change.
    if (frame == Frame::Fixed)
        setFixedSize(clientWidth, clientHeight);
    else
        resize(clientWidth, clientHeight);
    setFont(SansSerif8());
}

void TProgramDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window system's own show (a minimised window restored) runs no show handler.
    if (event->spontaneous())
        return;
    OpenAt(this);
    FormShow();
}

void TProgramDialog::reject() {}
