#pragma once
// TForm3, the About window: running title with the version, a picture, the free-use notice, a
// blinking donation line and three links.

#include "ProgramDialog.h"

#include <QUrl>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TBevelPanel;

class TForm3 : public TProgramDialog {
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

    // What the three links open.
    static QUrl WebPage();
    static QUrl MailAddress();
    static QUrl PaymentPage();

    void FormShow() override;
    void FormClose();
    void Timer1Timer();
    void Timer2Timer();
    void Button1Click();
    void Label2Click();
    void Label2MouseDown(Qt::MouseButton button);
    void Label2MouseUp(Qt::MouseButton button);
    void Label7Click();
    void Label7MouseDown(Qt::MouseButton button);
    void Label7MouseUp(Qt::MouseButton button);
    void Label8Click();
    void Label8MouseDown(Qt::MouseButton button);
    void Label8MouseUp(Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The link whose left-button press is under way, for the click on its release.
    QLabel* pressedLink_ = nullptr;
};

extern TForm3* Form3;
