#pragma once
// TForm2, the password dialog: one masked entry, "OK" and "Отмена". The access check at start-up
// makes an instance per attempt; the password assignment uses the program-wide Form2.

#include "ProgramDialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TBevelPanel;

class TForm2 : public TProgramDialog {
public:
    explicit TForm2(QWidget* parent = nullptr);

    TBevelPanel* Panel1;
    TBevelPanel* Panel2;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1; // "OK"
    QPushButton* Button2; // "Отмена"

    void FormShow() override;
    void Button1Click();
    void Button2Click();

    // Run by "OK" once a password is taken (SessionState.EnteredText), before the dialog closes:
    // what it does with the password (deriving its key) happens with the dialog still on
    // screen. It must not throw. The dialog closes afterwards unless the session ended meanwhile,
    // which has closed it already.
    std::function<void()> AcceptStep;

protected:
    // The field is wiped whenever the dialog closes: the program-wide dialog stays alive,
    // hidden, and must not keep the last password typed.
    void hideEvent(QHideEvent* event) override;
};

extern TForm2* Form2;
