/*
 * Builds a fixed-layout about window with a title that scrolls leftwards under two small edge
 * panels, a picture, text notices, a blinking line and three labels that act as links. FormShow
 * restarts the title from the right and starts two timers: Timer1 moves the title one pixel per 10
 * ms tick, and Timer2 swaps Label5 between two greens. FormClose, called from closeEvent, stops
 * both. The dialog filters the three link labels' events and sends them through one table to each
 * link's press, click and release handlers, with pressedLink_ holding a left press until its
 * release.
 */
#include "Unit3.h"

#include "Look.h"
#include "Platform.h"
#include "Version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace {

const QColor kCream(255, 251, 240);
// Timer2Timer toggles only between these two exact colours, so Label5 must start in one of them;
// with any other colour every tick leaves the line unchanged.
const QColor kBrightGreen(0, 202, 0);
const QColor kDarkGreen(0, 119, 0);
const QColor kLinkBlue(0, 0, 255);
const QColor kPressedRed(255, 0, 0);
const QColor kVisitedPurple(128, 0, 128);

// The running title starts beyond Panel2's right end and, once it has gone out on the left,
// comes back from just inside it.
constexpr int kTitleFirstLeft = 550;
constexpr int kTitleRestartLeft = 500;
// From 550 the title moves 836 times to -286, the first left below this bound, and the next tick
// puts it at 500. From there each pass takes 786 moves plus one restart, about 7.9 s at 10 ms a
// tick.
constexpr int kTitleGoneLeft = -285; // any further left and the title starts again

// Text colour goes in the WindowText role, which FontColour reads back, so the value set here is
// what Timer2Timer compares.
void SetFontColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QColor FontColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// Both roles are set because plain widgets fill with Window and text editors with Base; without
// auto-fill the palette's background would not be painted.
void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* NewLabel(const QString& text, QWidget* parent, int left, int top, int width, int height,
                 const QFont& font) {
    auto* label = new QLabel(text, parent);
    Place(label, left, top, width, height);
    label->setFont(font);
    return label;
}

QLabel* NewLink(const QString& text, QWidget* parent, int left, int top, int height,
                const QFont& font) {
    QLabel* link = NewLabel(text, parent, left, top, 0, height, font);
    // Sized to its text, as the link texts are this program's own.
    link->resize(link->sizeHint().width(), height);
    link->setCursor(Qt::PointingHandCursor);
    SetFontColour(link, kLinkBlue);
    // Reached with Tab and opened with Enter or Space, as links are; screen readers are told
    // it is one.
    link->setFocusPolicy(Qt::TabFocus);
    SetAccessibleRole(link, QAccessible::Link);
    return link;
}

// The picture: 256 x 256, 24-bit colour (a 2x version serves scaled desktops).
QPixmap AboutPicture() {
    return Picture("about").pixmap(256, 256);
}

// The current user's login name.
QString LoginName() {
    // The name comes from the password database for the effective user id. With no entry or no
    // name there, the USER variable is used, which gives an empty string when it is unset.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

TForm3::TForm3(QWidget* parent)
    : TProgramDialog(parent, DialogWithoutButtons | Qt::WindowStaysOnTopHint,
                     QStringLiteral("Звельта"), 515, 314, Frame::Sizeable) {
    using Bevel = TBevelPanel::Bevel;

    Panel1 = new TBevelPanel(this, Bevel::Lowered, Bevel::None);
    Place(Panel1, 0, 0, 515, 314);
    Panel2 = new TBevelPanel(Panel1, Bevel::None, Bevel::Raised);
    Place(Panel2, 8, 8, 505, 273);

    // The starting left of 152 lasts only until FormShow moves the title to its first running
    // position.
    Label3 = NewLabel(QStringLiteral("Звельта v") + QStringLiteral(ZVELTA_VERSION), Panel2, 152, 8,
                      210, 18, CourierBold(16));
    Label3->setToolTip(QStringLiteral("Щелчок по кнопке с номером показывает ключ и копирует его "
                                      "в буфер обмена.\nМеню программы открывается правой "
                                      "кнопкой мыши."));
    Label4 =
        NewLabel(QStringLiteral("Орвандекс 2003-2025"), Panel2, 280, 30, 190, 18, CourierBold(16));

    Image1 = new QLabel(Panel2);
    Place(Image1, 8, 32, 257, 233);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(AboutPicture());

    Panel5 = new TBevelPanel(Panel2, Bevel::Lowered, Bevel::None);
    Place(Panel5, 272, 48, 225, 153);
    SetBackground(Panel5, kCream);

    Label6 = NewLabel(QStringLiteral("Программа бесплатна для  любого, в том числе служебного, "
                                     "использования.\n"),
                      Panel5, 17, 8, 193, 64, ArialFont(13));
    Label6->setWordWrap(true);
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetBackground(Label6, kCream);

    Label5 = NewLabel(QStringLiteral("В знак благодарности принимаются             суммы любых "
                                     "размеров:"),
                      Panel5, 9, 62, 208, 30, ArialFont(12));
    Label5->setWordWrap(true);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetBackground(Label5, QApplication::palette().color(QPalette::Base));
    SetFontColour(Label5, kBrightGreen);

    Memo1 = new QPlainTextEdit(Panel5);
    Place(Memo1, 24, 96, 175, 36);
    Memo1->setFont(CourierBold(16));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->document()->setDocumentMargin(0);
    SetBackground(Memo1, kCream);
    Memo1->viewport()->setAutoFillBackground(true);
    Memo1->setPlainText(QStringLiteral("R 4100-2200-7300\nZ 4100-2200-7301"));
    Memo1->setAccessibleName(QStringLiteral("Кошельки для перевода"));

    Label8 = NewLink(QStringLiteral("Оплата онлайн"), Panel5, 48, 130, 18, CourierBold(16));

    Label1 = NewLabel(QStringLiteral("Пользователь: "), Panel2, 280, 204, 88, 15, ArialFont(12));
    // Hidden from the start, yet FormShow still fills in its text with the login name.
    Label1->hide();

    Label2 = NewLink(QStringLiteral("orvandeks.ru/zvelta"), Panel2, 280, 215, 16, CourierBold(13));
    Label7 = NewLink(QStringLiteral("zvelta@orvandeks.ru"), Panel2, 280, 243, 16, CourierBold(13));

    // The title passes under the two small panels at both ends of its row.
    Panel3 = new TBevelPanel(Panel2);
    Place(Panel3, 0, 8, 9, 25);
    Panel4 = new TBevelPanel(Panel2);
    Place(Panel4, 496, 0, 9, 41);
    // Raised above the title, which was created earlier, so that the title slides beneath them.
    Panel3->raise();
    Panel4->raise();

    Button1 = new QPushButton(QStringLiteral("OK"), Panel1);
    Place(Button1, 416, 288, 97, 25);

    Timer1 = new QTimer(this);
    // Ten milliseconds per one-pixel step of the title.
    Timer1->setInterval(10);
    // The donation line blinks only while the window is shown (FormShow to FormClose).
    Timer2 = new QTimer(this);
    Timer2->setInterval(500);

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm3::Timer2Timer);
    // Each of these links must also have a row in eventFilter's table, or its events pass through
    // unhandled.
    for (QLabel* link : {Label2, Label7, Label8})
        link->installEventFilter(this);
}

QUrl TForm3::WebPage() {
    return QUrl(QStringLiteral("https://orvandeks.ru/zvelta/"));
}
QUrl TForm3::MailAddress() {
    return QUrl(QStringLiteral("mailto:zvelta@orvandeks.ru"));
}
QUrl TForm3::PaymentPage() {
    return QUrl(QStringLiteral("https://orvandeks.ru/zvelta/donate?account=4100-2200-7300"));
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // A watched object that is not a QLabel gives null here, matches no row and goes to the base
    // filter.
    auto* link = qobject_cast<QLabel*>(watched);
    using Handler = void (TForm3::*)(Qt::MouseButton);
    struct LinkHandlers {
        QLabel* label;
        Handler down;
        void (TForm3::*click)();
        Handler up;
    };
    const LinkHandlers links[] = {
        {Label2, &TForm3::Label2MouseDown, &TForm3::Label2Click, &TForm3::Label2MouseUp},
        {Label7, &TForm3::Label7MouseDown, &TForm3::Label7Click, &TForm3::Label7MouseUp},
        {Label8, &TForm3::Label8MouseDown, &TForm3::Label8Click, &TForm3::Label8MouseUp},
    };
    const auto found = std::find_if(std::begin(links), std::end(links),
                                    [link](const LinkHandlers& h) { return h.label == link; });
    if (found == std::end(links))
        return QDialog::eventFilter(watched, event);

    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Every button press turns the link red through its down handler, but only a left press is
        // kept as the start of a click.
        if (mouse->button() == Qt::LeftButton)
            pressedLink_ = link;
        (this->*found->down)(mouse->button());
        // Consumed, so the label itself never sees the press.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Other keys, Tab among them, go on to normal handling, so focus can still move between
        // links.
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return QDialog::eventFilter(watched, event);
        // As a click with the mouse: pressed, opened, let go.
        (this->*found->down)(Qt::LeftButton);
        (this->*found->click)();
        (this->*found->up)(Qt::LeftButton);
        return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The link with the focus is underlined, so that the keyboard's place can be seen.
        QFont font = link->font();
        font.setUnderline(event->type() == QEvent::FocusIn);
        link->setFont(font);
        // Not consumed, so the label still takes or loses focus as usual.
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // Positions are in the label's own coordinates, as rect() is. A press on the link that is
        // dragged off and released outside gives no click, only the up handler.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click is a left press and release on the same link, released over it.
        if (mouse->button() == Qt::LeftButton && pressedLink_ == link &&
            link->rect().contains(mouse->position().toPoint()))
            (this->*found->click)();
        // Any left release clears the press, whether or not it made a click.
        if (mouse->button() == Qt::LeftButton)
            pressedLink_ = nullptr;
        (this->*found->up)(mouse->button());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// "OK" and the window system's close end the window (Escape does not).
void TForm3::closeEvent(QCloseEvent* event) {
    // Stops both timers; closing always records Rejected.
    FormClose();
    setResult(Rejected);
    event->accept();
}

void TForm3::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Only the outer panel follows the window's size; everything inside keeps its fixed place.
    Panel1->setGeometry(rect());
}

void TForm3::FormShow() {
    const QString login = LoginName();
    // Each showing starts the title again from the first position, wherever a previous showing
    // left it.
    Label3->move(kTitleFirstLeft, Label3->y());
    Timer1->start();
    Timer2->start();
    // The window opens on its way out, not on the read-only purses.
    Button1->setFocus();
    // The login is shown upper-cased in the hidden Label1.
    Label1->setText(QStringLiteral("Пользователь продукта: ") + login.toUpper());
}

void TForm3::FormClose() {
    Timer1->stop();
    Timer2->stop();
}

void TForm3::Timer1Timer() {
    QCoreApplication::processEvents();
    const int left = Label3->x();
    // At -285 the title moves to -286; on the next tick -286 is below the bound and it jumps to
    // 500.
    Label3->move(left < kTitleGoneLeft ? kTitleRestartLeft : left - 1, Label3->y());
}

void TForm3::Timer2Timer() {
    const QColor colour = FontColour(Label5);
    // Bright green stays for 500 ms and dark green for 250 ms, because each swap sets the interval
    // for the colour just set.
    if (colour == kBrightGreen) {
        SetFontColour(Label5, kDarkGreen);
        Timer2->setInterval(250);
    } else if (colour == kDarkGreen) {
        SetFontColour(Label5, kBrightGreen);
        Timer2->setInterval(500);
    }
}

void TForm3::Button1Click() {
    // closeEvent stops both timers again through FormClose.
    Timer1->stop();
    close();
}

void TForm3::Label2MouseDown(Qt::MouseButton) {
    SetFontColour(Label2, kPressedRed);
}
void TForm3::Label2Click() {
    // Red is set again here because the keyboard path runs down, click and up in turn, which ends
    // purple as a mouse click does.
    SetFontColour(Label2, kPressedRed);
    Platform::OpenUrl(WebPage());
}
void TForm3::Label2MouseUp(Qt::MouseButton) {
    SetFontColour(Label2, kVisitedPurple);
}

void TForm3::Label7MouseDown(Qt::MouseButton) {
    SetFontColour(Label7, kPressedRed);
}
// Unlike the other two links, this click leaves the colour to the down and up handlers.
void TForm3::Label7Click() {
    Platform::OpenUrl(MailAddress());
}
void TForm3::Label7MouseUp(Qt::MouseButton) {
    SetFontColour(Label7, kVisitedPurple);
}

void TForm3::Label8MouseDown(Qt::MouseButton) {
    SetFontColour(Label8, kPressedRed);
}
void TForm3::Label8Click() {
    SetFontColour(Label8, kPressedRed);
    Platform::OpenUrl(PaymentPage());
}
void TForm3::Label8MouseUp(Qt::MouseButton) {
    SetFontColour(Label8, kVisitedPurple);
}
