// The password check at start-up, password assignment and change, and the close query.
#include "Unit1.h"

void TForm1::OnPassword() {}
void TForm1::N4Click() {}
void TForm1::FormCloseQuery(bool&) {}
