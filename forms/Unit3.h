#pragma once
// TForm3, the About window: running title with the version, a picture, the free-use notice, a
// blinking donation line and three links.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TBevelPanel;

class TForm3 : public QDialog {
public:
    explicit TForm3(QWidget* parent = nullptr);

    TBevelPanel* Panel1;
    TBevelPanel* Panel2;
    TBevelPanel* Panel3;
    TBevelPanel* Panel4;
    TBevelPanel* Panel5;
    QLabel* Label1; // hidden user line
    QLabel* Label2; // web link
    QLabel* Label3; // running title
    QLabel* Label4; // author and years
    QLabel* Label5; // blinking donation line
    QLabel* Label6; // free-use notice
    QLabel* Label7; // mail link
    QLabel* Label8; // payment link
    QLabel* Image1;
    QPlainTextEdit* Memo1;
    QPushButton* Button1; // "OK"
    QTimer* Timer1;       // running title, 10 ms
    QTimer* Timer2;       // blink, 500/250 ms

    void FormShow();
    void FormClose();
    void Timer1Timer();
    void Timer2Timer();
    void Button1Click();
};

extern TForm3* Form3;
