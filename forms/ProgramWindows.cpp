/*
 * Keeps the four program-wide dialogs in globals, each made with the key pad as its parent and
 * deleted in reverse order, every pointer then reset to null.
 */
#include "ProgramWindows.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;
TForm4* Form4 = nullptr;
TForm5* Form5 = nullptr;

void CreateProgramWindows(QWidget* keyPad) {
    Form2 = new TForm2(keyPad);
    Form3 = new TForm3(keyPad);
    Form4 = new TForm4(keyPad);
    Form5 = new TForm5(keyPad);
}

void DestroyProgramWindows() {
    delete Form5;
    delete Form4;
    delete Form3;
    delete Form2;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form5 = nullptr;
}
