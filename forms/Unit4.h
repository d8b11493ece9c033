#pragma once
// TForm4, the list picker: choose a stored list or name a new one.

#include "Look.h"
#include "ProgramDialog.h"

class QLabel;
class QPushButton;
class TBevelPanel;

class TForm4 : public TProgramDialog {
public:
    explicit TForm4(QWidget* parent = nullptr);

    TBevelPanel* Panel1;
    TBevelPanel* Panel2;
    QLabel* Label1;
    TComboBox* ComboBox1;
    QPushButton* Button1; // "ОК"
    QPushButton* Button2; // "Отмена"

    void FormShow() override;
    void ComboBox1CloseUp();
    void Button1Click();
    void Button2Click();

    // The marker item that lets the user type a new name; never a list name.
    static QString NewListMarker();

private:
    TCloseUpTie comboBox1CloseUp_; // ComboBox1's close-up reaches the picker while it lives
};

extern TForm4* Form4;
