#pragma once
// TForm5, the lock notice: counts down a lock and lets the user go on once it has run out.

#include "ProgramDialog.h"

class QLabel;
class QPushButton;
class QTimer;
class TBevelPanel;

class TForm5 : public TProgramDialog {
public:
    explicit TForm5(QWidget* parent = nullptr);

    TBevelPanel* Panel1;
    TBevelPanel* Panel2;
    QPushButton* Button1; // "Закрыть" while locked, "Далее" once released
    QLabel* Image1;       // red no-entry sign (locked)
    QLabel* Image2;       // golden key (released)
    QLabel* Label1;
    QLabel* Label2;
    QTimer* Timer1;

    void FormShow() override;
    void FormClose();
    void Timer1Timer();
    void Button1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
};

extern TForm5* Form5;
