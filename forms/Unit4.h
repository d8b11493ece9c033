#pragma once
// TForm4, the list picker: choose a stored list or name a new one.

#include "ProgramDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class TBevelPanel;

class TForm4 : public TProgramDialog {
public:
    explicit TForm4(QWidget* parent = nullptr);

    TBevelPanel* Panel1;
    TBevelPanel* Panel2;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* Button1; // "ОК"
    QPushButton* Button2; // "Отмена"

    void FormShow() override;
    void ComboBox1CloseUp();
    void Button1Click();
    void Button2Click();

    // The marker item that lets the user type a new name; never a list name.
    static QString NewListMarker();
};

extern TForm4* Form4;
