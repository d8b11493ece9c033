// Pages, key reveal and the clipboard of the key pad.
#include "Unit1.h"

void TForm1::KeyNumber() {}
void TForm1::ButtonFlat() {}
void TForm1::N12Click() {}
void TForm1::N101Click() {}
void TForm1::N201Click() {}
void TForm1::N401Click() {}
void TForm1::SelectPage(int) {}
void TForm1::SpeedButtonClick(int) {}
void TForm1::KeyReveal(const std::string&) {}
void TForm1::CopyKeyText(bool) {}
void TForm1::N7Click() {}
void TForm1::N8Click() {}
