// Edit mode, the list view and deletion of the list.
#include "Unit1.h"

void TForm1::N5Click() {}
void TForm1::Timer1Timer() {}
void TForm1::EditModePress(int) {}
void TForm1::ButtonVisibleN() {}
void TForm1::ButtonVisibleY() {}
void TForm1::N13Click() {}
void TForm1::N15Click() {}
void TForm1::ComboBox1CloseUp() {}
void TForm1::N6Click() {}
