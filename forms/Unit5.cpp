#include "Unit5.h"

#include "IdleCountdown.h"
#include "Look.h"
#include "Moment.h"
#include "Platform.h"
#include "SessionState.h"
#include "Texts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kCloseCaption = QStringLiteral("Закрыть");
const QString kGoOnCaption = QStringLiteral("Далее");

// The labels size themselves to their text: the width follows the text, the height stays.
void SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->resize(label->sizeHint().width(), label->height());
}

QLabel* NewImage(QWidget* parent, const char* picture, int left, int top, int width, int height,
                 const QString& accessibleName) {
    auto* image = new QLabel(parent);
    Place(image, left, top, width, height);
    image->setPixmap(Picture(picture).pixmap(width, height));
    image->setAccessibleName(accessibleName);
    return image;
}

} // namespace

TForm5::TForm5(QWidget* parent)
    : TProgramDialog(parent, OwnedDialogFlags(parent), QStringLiteral("Звельта"), 376, 124) {
    using Bevel = TBevelPanel::Bevel;

    Panel1 = new TBevelPanel(this, Bevel::Lowered, Bevel::None);
    Place(Panel1, 0, 0, 376, 124);

    Button1 = new QPushButton(kCloseCaption, Panel1);
    Place(Button1, 152, 88, 75, 25);
    Button1->setDefault(true);

    Panel2 = new TBevelPanel(Panel1, Bevel::None, Bevel::Lowered);
    Place(Panel2, 8, 8, 361, 73);

    Image1 = NewImage(Panel2, "noentry", 18, 18, 41, 41, QStringLiteral("Список заблокирован"));

    Label1 = new QLabel(QStringLiteral("заблокирован на:"), Panel2);
    Place(Label1, 72, 35, 160, 18);
    Label1->setFont(CourierBold(16));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Image2 = NewImage(Panel2, "goldkey", 8, 8, 57, 41, QStringLiteral("Список доступен"));

    Label2 = new QLabel(QStringLiteral("Список ключей "), Panel2);
    Place(Label2, 72, 13, 140, 18);
    Label2->setFont(CourierBold(16));
    Label2->setTextFormat(Qt::PlainText); // it shows the list name as typed, never as markup

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(Timer1, &QTimer::timeout, this, &TForm5::Timer1Timer);
}

// The window closes only once the lock has run out; while it is locked, "Закрыть" (which ends
// the program) is the only way out, so neither the window system nor Escape can skip the lock.
void TForm5::closeEvent(QCloseEvent* event) {
    if (Button1->text() != kGoOnCaption) {
        event->ignore();
        return;
    }
    FormClose();
    setResult(Accepted);
    event->accept();
}

void TForm5::FormShow() {
    Timer1->start();
    Button1->setText(kCloseCaption);
    Image2->hide();
    Image1->show();
}

void TForm5::FormClose() {
    Timer1->stop();
}

void TForm5::Timer1Timer() {
    const auto& S = SessionState;
    const auto lockedUntil = ParseMoment(S.LockStamp);
    const double now = Platform::Now();
    if (lockedUntil && *lockedUntil > now) {
        SetLabelText(Label2,
                     QStringLiteral("Список ключей \"") + Q(S.ListName) + QStringLiteral("\""));
        SetLabelText(Label1, QStringLiteral("заблокирован на: ") +
                                 QString::fromLatin1(FormatTimeOfDay(*lockedUntil - now)));
        Button1->setText(kCloseCaption);
        Image2->hide();
        Image1->show();
    } else {
        SetLabelText(Label1, QStringLiteral("доступен к работе"));
        Button1->setText(kGoOnCaption);
        Image1->hide();
        Image2->show();
        Timer1->stop();
        // The idle limit has run since the key pad was made, all through the lock: whoever
        // waited it out gets the whole limit from here to go on.
        SessionState.IdleSecondsLeft =
            IdleStep(SessionState.IdleSecondsLeft, SessionState.IdleMinutes, IdleEvent::UserActive)
                .SecondsLeft;
    }
}

void TForm5::Button1Click() {
    if (Button1->text() == kCloseCaption)
        Platform::EndProcessNow(); // the lock stamp stays in the store
    close();
}
