#include "Unit5.h"

#include "Look.h"
#include "Platform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

// The lock notice's layout and countdown are filled in by the access-control change; this is
// the frame start-up builds on.
TForm5::TForm5(QWidget* parent) : QDialog(parent, DialogWithoutButtons) {
    setWindowTitle(QStringLiteral("Звельта"));
    setFixedSize(376, 124);
    setFont(SansSerif8());
    Panel1 = new TBevelPanel(this);
    Panel2 = new TBevelPanel(Panel1);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), Panel1);
    Image1 = new QLabel(Panel2);
    Image2 = new QLabel(Panel2);
    Label1 = new QLabel(QStringLiteral("заблокирован на:"), Panel2);
    Label2 = new QLabel(QStringLiteral("Список ключей "), Panel2);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TForm5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}
void TForm5::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}
void TForm5::reject() {}
void TForm5::FormShow() { Timer1->start(); }
void TForm5::FormClose() { Timer1->stop(); }
void TForm5::Timer1Timer() {}
void TForm5::Button1Click() {
    if (Button1->text() == QStringLiteral("Закрыть"))
        Platform::EndProcessNow();
    accept();
}
