#pragma once
// TForm2, the password dialog: one masked entry, "OK" and "Отмена". The access check at start-up
// makes an instance per attempt; the password assignment uses the program-wide Form2.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TBevelPanel;

class TForm2 : public QDialog {
public:
    explicit TForm2(QWidget* parent = nullptr);

    TBevelPanel* Panel1;
    TBevelPanel* Panel2;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1; // "OK"
    QPushButton* Button2; // "Отмена"

    void FormShow();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // Escape and the window system's close do not end the dialog
};

extern TForm2* Form2;
