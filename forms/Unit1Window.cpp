// Dragging and snapping, the running title, the popup menu, closing and the idle countdown.
#include "Unit1.h"

void TForm1::Panel1MouseDown(QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TForm1::Panel1MouseMove(QWidget*, Qt::KeyboardModifiers, int, int) {}
void TForm1::Panel1MouseUp(QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TForm1::Timer2Timer() {}
void TForm1::PopupMenu1Popup() {}
void TForm1::N1Click() { close(); }
void TForm1::N2Click() {}
void TForm1::FormClose() {}
void TForm1::Timer3Timer() {}
void TForm1::Edit1Change() {}
void TForm1::FormActivate() {}
