#include "Unit3.h"

#include "Look.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

// The About window's layout and behaviour are filled in by its own change; this is the frame
// the rest of the program builds on.
TForm3::TForm3(QWidget* parent) : QDialog(parent, DialogWithoutButtons) {
    setWindowTitle(QStringLiteral("Звельта"));
    resize(515, 314);
    setFont(SansSerif8());
    Panel1 = new TBevelPanel(this);
    Panel2 = new TBevelPanel(Panel1);
    Panel3 = new TBevelPanel(Panel2);
    Panel4 = new TBevelPanel(Panel2);
    Panel5 = new TBevelPanel(Panel2);
    Label1 = new QLabel(Panel2);
    Label2 = new QLabel(Panel2);
    Label3 = new QLabel(QStringLiteral("Звельта v3.02"), Panel2);
    Label4 = new QLabel(Panel2);
    Label5 = new QLabel(Panel5);
    Label6 = new QLabel(Panel5);
    Label7 = new QLabel(Panel2);
    Label8 = new QLabel(Panel5);
    Image1 = new QLabel(Panel2);
    Memo1 = new QPlainTextEdit(Panel5);
    Button1 = new QPushButton(QStringLiteral("OK"), Panel1);
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    Timer2 = new QTimer(this);
    Timer2->setInterval(500);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm3::FormShow() {}
void TForm3::FormClose() { Timer1->stop(); }
void TForm3::Timer1Timer() {}
void TForm3::Timer2Timer() {}
void TForm3::Button1Click() {
    Timer1->stop();
    accept();
}
