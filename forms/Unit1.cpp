#include "Unit1.h"

#include "Ending.h"
#include "IdleCountdown.h"
#include "KeyClipboard.h"
#include "KeyListStore.h"
#include "Look.h"
#include "Moment.h"
#include "Password.h"
#include "Platform.h"
#include "SessionState.h"
#include "StartUp.h"
#include "StoreMessages.h"
#include "Texts.h"
#include "Unit4.h"
#include "Unit5.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 418;
constexpr int kClientHeight = 116;

struct ButtonPlace {
    int left, top;
};
constexpr std::array<ButtonPlace, 10> kButtonPlaces = {{{8, 8},
                                                        {88, 8},
                                                        {168, 8},
                                                        {248, 8},
                                                        {328, 8},
                                                        {8, 40},
                                                        {88, 40},
                                                        {168, 40},
                                                        {248, 40},
                                                        {328, 40}}};

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Звельта"));
    // The title runs; a screen reader hears the name once, as a window's.
    SetAccessibleRole(this, QAccessible::Window);
    setAccessibleName(QStringLiteral("Звельта"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(SansSerif8());
    setMouseTracking(true);
    BuildControls();
    BuildMenus();
    ConnectHandlers();
    BuildKeyboardPaths();
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BuildControls() {
    using Bevel = TBevelPanel::Bevel;
    Panel1 = new TBevelPanel(this, Bevel::Raised, Bevel::Raised);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Place(Panel1, 0, 0, kClientWidth, kClientHeight);
    Panel1->setCursor(Qt::PointingHandCursor);
    Panel1->setMouseTracking(true);

    // List-view panel and its drop-down, hidden until the list view is chosen; they lie within
    // the buttons' area, under the buttons.
    Panel2 = new TBevelPanel(Panel1, Bevel::Lowered, Bevel::None);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Place(Panel2, 8, 16, 401, 49);
    Panel2->setCursor(Qt::PointingHandCursor);
    Panel2->setMouseTracking(true);
    Panel2->hide();

    ComboBox1 = new TComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    Place(ComboBox1, 16, 28, 385, 26);
    ComboBox1->setFont(CourierBold(16));
    ComboBox1->setEditable(false);
    // Named by its caption, never by its chosen entry, which holds a key in clear.
    KeepComboBoxName(ComboBox1, false);
    ComboBox1->setAccessibleName(QStringLiteral("Список ключей"));
    ComboBox1->SetDropDownList(18, 8);
    ComboBox1->hide();

    for (int n = 1; n <= 10; ++n) {
        QToolButton* button = NewKeyButton(Panel1);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(n));
        const auto place = kButtonPlaces[n - 1];
        Place(button, place.left, place.top, 81, 33);
        button->setText(QString::number(n));
        button->setFont(CourierBold(16));
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(48, 25));
        button->setAutoRaise(false);
        button->setContextMenuPolicy(Qt::NoContextMenu); // the press handlers' menu is PopupMenu1
        // Pressed from the keyboard with Ctrl and its digit (BuildKeyboardPaths).
        button->setAccessibleDescription(QStringLiteral("Ctrl+%1").arg(n % 10));
        button->setAccessibleName(QStringLiteral("Ключ %1").arg(n)); // ButtonFlat adds the state
        speedButtons_[n - 1] = button;
    }
    SpeedButton1 = speedButtons_[0];
    SpeedButton2 = speedButtons_[1];
    SpeedButton3 = speedButtons_[2];
    SpeedButton4 = speedButtons_[3];
    SpeedButton5 = speedButtons_[4];
    SpeedButton6 = speedButtons_[5];
    SpeedButton7 = speedButtons_[6];
    SpeedButton8 = speedButtons_[7];
    SpeedButton9 = speedButtons_[8];
    SpeedButton10 = speedButtons_[9];

    Label1 = new QLabel(QStringLiteral("РЕЖИМ РЕДАКТИРОВАНИЯ!!!"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Place(Label1, 53, 96, 183, 13);
    QFont label1Font = SansSerif8();
    label1Font.setBold(true);
    Label1->setFont(label1Font);
    QPalette label1Palette = Label1->palette();
    label1Palette.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(label1Palette);
    Label1->setMouseTracking(true);
    Label1->hide(); // its width is settled at the first show

    Label2 = new QLabel(QStringLiteral("1-"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(CourierBold(16));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(Label2, 229, 83, 20, 18);
    AnchorLabel2();

    Label3 = new QLabel(QStringLiteral("Label3"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Place(Label3, 8, 96, 32, 13);
    Label3->setToolTip(QStringLiteral("До окончания сеанса работы программы осталось..."));
    // A fixed name, so that a screen reader does not announce the countdown every second; the
    // time left is its description.
    Label3->setAccessibleName(QStringLiteral("До окончания сеанса осталось"));

    // Text after font: a line edit lays its text out at once, and with its text given at
    // construction it would load the default face for that alone.
    Edit1 = NewLineEdit(Panel1, CourierBold(16));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Place(Edit1, 248, 80, 161, 25);
    Edit1->setText(QStringLiteral("88888"));
    Edit1->setReadOnly(true);
    // Button face while it only shows a key; the line edit paints its panel with the Base brush.
    Edit1->setBackgroundRole(QPalette::Button);
    QPalette edit1Palette = Edit1->palette();
    edit1Palette.setBrush(QPalette::Base, edit1Palette.brush(QPalette::Button));
    Edit1->setPalette(edit1Palette);
    Edit1->setContextMenuPolicy(Qt::CustomContextMenu);
    Edit1->setAccessibleName(QStringLiteral("Ключ"));
    SetEdit1Masked(true);
    GuardClipboard(this); // the clipboard's policy for keys (KeyClipboard.h)

    CheckBox1 = new QCheckBox(QStringLiteral("Данные  копировать в буфер обмена"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Place(CheckBox1, 8, 79, 209, 17); // its width is settled at the first show
    CheckBox1->setChecked(true);
    CheckBox1->setMouseTracking(true);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setInterval(100);
    Timer3 = new QTimer(this);
    Timer3->setInterval(1000);
    Timer2->start();
    Timer3->start();

    setTabOrder(Edit1, CheckBox1);
}

void TForm1::BuildMenus() {
    PopupMenu1 = new QMenu(this);
    // Which items are enabled depends on the view and edit mode; the keys that reach an item do
    // not.
    KeepDisabledItemsReachable(PopupMenu1);
    N9 = PopupMenu1->addAction(QStringLiteral("Имя ключей "));
    N11Menu = PopupMenu1->addMenu(QStringLiteral("Диапазон ключей"));
    N11 = N11Menu->menuAction();
    N12 = N11Menu->addAction(QStringLiteral("1-10"));
    N101 = N11Menu->addAction(QStringLiteral("11-20"));
    N201 = N11Menu->addAction(QStringLiteral("21-30"));
    N401 = N11Menu->addAction(QStringLiteral("31-40"));
    N14Menu = PopupMenu1->addMenu(QStringLiteral("Вид окна"));
    N14 = N14Menu->menuAction();
    N15 = N14Menu->addAction(QStringLiteral("Кнопки"));
    N15->setCheckable(true);
    N15->setChecked(true);
    N13 = N14Menu->addAction(QStringLiteral("Список"));
    N13->setCheckable(true);
    N10 = PopupMenu1->addSeparator();
    N7 = PopupMenu1->addAction(QStringLiteral("Скрыть данные"));
    N7->setCheckable(true);
    N7->setChecked(true);
    N4 = PopupMenu1->addAction(QStringLiteral("Назначить пароль"));
    N5 = PopupMenu1->addAction(QStringLiteral("Режим редактирования"));
    N5->setCheckable(true);
    N16 = PopupMenu1->addSeparator();
    N6 = PopupMenu1->addAction(QStringLiteral("Удалить все данные"));
    N3 = PopupMenu1->addSeparator();
    N2 = PopupMenu1->addAction(QStringLiteral("О программе"));
    N1 = PopupMenu1->addAction(QStringLiteral("Выход"));

    PopupMenu2 = new QMenu(this);
    N8 = PopupMenu2->addAction(QStringLiteral("Копировать в буфер обмена"));

    WindowMenu = new QMenu(this);
    // The menu starts with its separator, which Qt would otherwise leave out.
    WindowMenu->setSeparatorsCollapsible(false);
}

void TForm1::ConnectHandlers() {
    // Every handler entered from the event loop runs guarded: a store error ends it and is
    // shown in the application's error report.
    auto bind = [this](QAction* item, void (TForm1::*handler)()) {
        connect(item, &QAction::triggered, this, [this, item, handler] {
            // Qt flips a checkable item before it reports the click; here the check mark is the
            // state the handler itself switches, so the flip is taken back first.
            if (item->isCheckable())
                item->setChecked(!item->isChecked());
            Guarded(this, handler);
        });
    };
    bind(N12, &TForm1::N12Click);
    bind(N101, &TForm1::N101Click);
    bind(N201, &TForm1::N201Click);
    bind(N401, &TForm1::N401Click);
    bind(N15, &TForm1::N15Click);
    bind(N13, &TForm1::N13Click);
    bind(N7, &TForm1::N7Click);
    bind(N4, &TForm1::N4Click);
    bind(N5, &TForm1::N5Click);
    bind(N6, &TForm1::N6Click);
    bind(N2, &TForm1::N2Click);
    bind(N1, &TForm1::N1Click);
    bind(N8, &TForm1::N8Click);

    for (int n = 1; n <= 10; ++n)
        ConnectGuarded(SpeedButton(n), &QToolButton::clicked, this, &TForm1::SpeedButtonClick, n);

    ConnectGuarded(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
    connect(Edit1, &QLineEdit::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(Edit1->mapToGlobal(at)); });
    ConnectGuarded(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    // A choice (change) and the closing of the drop-down (close-up) both go to ComboBox1CloseUp.
    // Hiding the combo box also closes its drop-down; that is no close-up of the user's.
    ConnectGuarded(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1CloseUp);
    // QWidget's destructor hides a window still shown, and with it the list view's drop-down; the
    // tie is a member, so by then that close-up reaches nothing.
    comboBox1CloseUp_ = ComboBox1->TieCloseUp([this] {
        // The drop-down closed for the session's end reveals nothing.
        if (ComboBox1->isVisible() && !SessionEnded())
            Guarded(this, &TForm1::ComboBox1CloseUp);
    });
    ConnectGuarded(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    ConnectGuarded(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    ConnectGuarded(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);

    for (QWidget* surface : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Label1),
                             static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(Panel2)}) {
        surface->installEventFilter(this);
        // A surface's mouse events have had their call; passed on to the window beneath they
        // would move it a second time.
        surface->setAttribute(Qt::WA_NoMousePropagation);
    }
    for (int n = 1; n <= 10; ++n)
        SpeedButton(n)->installEventFilter(this);
    Edit1->installEventFilter(this); // for the menu key
}

void TForm1::PerformClick(QAction* item, void (TForm1::*handler)()) {
    if (item->isEnabled())
        (this->*handler)();
}

void TForm1::SetEdit1Masked(bool masked) {
    SetBulletMask(Edit1, masked);
}

bool TForm1::IsDragSurface(const QWidget* widget) const {
    return widget == Panel1 || widget == Label1 || widget == CheckBox1 || widget == Panel2;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    if (event->type() == QEvent::ContextMenu) {
        // A right press on a drag surface starts a drag; its menu opens on the release instead
        // (below). Elsewhere (the key buttons, the labels, the menu key) it opens at once.
        const auto* request = static_cast<QContextMenuEvent*>(event);
        // The menu key opens the key field's own menu on the key field ("Копировать в буфер
        // обмена", the keyboard's copy on demand) and the key pad's menu everywhere else;
        // Shift+F10 opens the key pad's menu on the key field too.
        if (request->reason() == QContextMenuEvent::Keyboard) {
            if (widget == Edit1)
                PopupMenu2->popup(Edit1->mapToGlobal(QPoint(0, Edit1->height())));
            else
                PopupFromKeyboard();
            return true;
        }
        if (widget == Edit1)
            return false;
        QWidget* origin = widget;
        if (widget == Panel1)
            if (QWidget* child = Panel1->childAt(request->pos()))
                origin = child;
        if (IsDragSurface(origin))
            return true;
        PopupMenu1->popup(request->globalPos());
        return true;
    }
    if (!IsDragSurface(widget))
        return false;
    // A mouse event that a child of Panel1 left unhandled comes on to Panel1. Those children
    // either have their own call here (Label1, CheckBox1, Panel2) or start no drag (the key
    // buttons, Label2, Label3, Edit1), so Panel1 answers only for its own surface; but a press
    // on that surface keeps the mouse until the release, over the children too.
    if (widget == Panel1 &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool heldFromPanel1 =
            event->type() != QEvent::MouseButtonPress && pressedSurface_ == Panel1;
        if (!heldFromPanel1 && Panel1->childAt(mouse->position().toPoint()))
            return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        pressedSurface_ = widget;
        if (mouse->button() == Qt::RightButton)
            rightPressAt_ = mouse->globalPosition().toPoint();
        Guarded(this, &TForm1::Panel1MouseDown, widget, mouse->button(), mouse->modifiers(), at.x(),
                at.y(), std::optional(mouse->globalPosition().toPoint()));
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        Guarded(this, &TForm1::Panel1MouseMove, widget, mouse->modifiers(), at.x(), at.y(),
                std::optional(mouse->globalPosition().toPoint()));
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (mouse->buttons() == Qt::NoButton)
            pressedSurface_ = nullptr;
        Guarded(this, &TForm1::Panel1MouseUp, widget, mouse->button(), mouse->modifiers(), at.x(),
                at.y());
        // The popup menu opens when the right button comes up where it went down, as desktop
        // context menus do; a right-button drag opens none.
        if (mouse->button() == Qt::RightButton &&
            (mouse->globalPosition().toPoint() - rightPressAt_).manhattanLength() <
                QApplication::startDragDistance())
            PopupMenu1->popup(mouse->globalPosition().toPoint());
        return false;
    }
    default:
        return false;
    }
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    Guarded(this, &TForm1::Panel1MouseMove, this, event->modifiers(), at.x(), at.y(),
            std::optional(event->globalPosition().toPoint()));
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu1->popup(event->globalPos());
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // A frameless window has no title-bar menu; Alt+Space opens the window menu instead.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier) {
        WindowMenu->popup(mapToGlobal(QPoint(0, 0)));
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || wasShown_)
        return;
    wasShown_ = true;
    // The buttons' picture is read when the key pad is first shown, not while only the list
    // picker is open; one picture for ten buttons.
    const QIcon keyPicture = Picture("key");
    for (QToolButton* button : speedButtons_)
        button->setIcon(keyPicture);
    // Qt's check mark takes a few pixels more than the 209-pixel width allows for: the box grows
    // to the right, into free space, rather than cut its text. Measured here rather than at
    // construction, so that its text is not laid out while only the list picker is open.
    CheckBox1->resize(std::max(209, CheckBox1->sizeHint().width()), 17);
    OpenAt(this);
    // The show handler may open the password dialogs; it runs once the window is on screen.
    QTimer::singleShot(0, this, [this] { Guarded(this, &TForm1::FormShow); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    bool closing = false;
    Guarded(this, [&] {
        FormCloseQuery(canClose);
        if (canClose) {
            closing = true;
            FormClose();
        }
    });
    if (canClose && closing) {
        event->accept();
        // Nothing outlives the key pad: whatever is still open ends with it.
        KeyPadClosed();
    } else {
        event->ignore();
    }
}

bool TForm1::event(QEvent* event) {
    // A window of the program opened over the key pad has closed. Under a window manager the
    // key pad is then activated (FormActivate); without one nothing activates it, and this
    // stands for that activation.
    if (event->type() == QEvent::WindowUnblocked && isVisible())
        Guarded(this, &TForm1::FormActivate);
    return QWidget::event(event);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded(this, &TForm1::FormActivate);
}

void TForm1::FormCreate() {
    // A store error during start-up must not leave the key pad open over a list whose password
    // was never checked: it is reported and the run ends.
    try {
        RunStartUp();
    } catch (const StoreError& error) {
        Platform::ShowErrorReport(this, StoreErrorText(error));
        Platform::EndProcessFailed();
    } catch (const std::exception& error) {
        Platform::ShowErrorReport(this, UnexpectedFailureText(error));
        Platform::EndProcessFailed();
    }
}

void TForm1::RunStartUp() {
    auto& S = SessionState;
    // The timers already run; the idle limit must be set before the first dialog opens.
    S.IdleMinutes = IdleLimitMinutes;
    S.IdleSecondsLeft = IdleStep(0, S.IdleMinutes, IdleEvent::UserActive).SecondsLeft;
    S.TitleText = Cp("Звельта       ");
    Platform::SetApplicationTitle(Q(S.TitleText));
    Platform::SetHintHidePause(1000000);
    S.EnteredText.clear();
    Timer1->stop();

    WindowMenu->clear();
    WindowMenu->addSeparator();
    WindowMenuAbout = WindowMenu->addAction(QStringLiteral("&О программе"));
    WindowMenuAbout->setData(AboutCommandId);
    ConnectGuarded(WindowMenuAbout, &QAction::triggered, this, &TForm1::N2Click);

    S.AttemptsMessage.clear();
    S.AttemptsLeft = PasswordAttempts;
    S.ListName.clear();
    S.AssignOnShow = false;

    {
        TForm4 picker(this);
        // Only "ОК" with a name goes on; any other end of the picker ends the run as "Отмена".
        if (RunModal(picker) != QDialog::Accepted)
            Platform::EndProcessNow();
    }

    S.FirstNumber = 1;
    KeyNumber();
    S.PageIndex = 1;

    StoredList stored = Platform::Store().ReadList(S.ListName);
    S.LockStamp = std::move(stored.LockStamp);
    const ListAccess access = ListAccessOf(stored);
    if (access != ListAccess::PasswordSet) {
        // Without a password there is nothing to decipher with: the keys stay as stored (none
        // at all on a new list).
        S.Password.clear();
        S.Keys = std::move(stored.Keys);
    }
    if (access == ListAccess::Damaged) {
        Platform::MessageBox(this,
                             QStringLiteral("Пароль доступа не опознан!\rРасшифровка нарушена, и "
                                            "данные повреждены!\rВ меню программы выбрать "
                                            "\"Удалить все данные\"."),
                             QStringLiteral("Проверка доступа"), Platform::BoxIcon::Error);
        return;
    }
    if (access == ListAccess::NoPassword) {
        Platform::MessageBox(
            this,
            QStringLiteral("ПО УМОЛЧАНИЮ ПАРОЛЬ ДОСТУПА НЕ НАЗНАЧЕН!\rДля работы программы и "
                           "обеспечения безопасности установите пароль доступа!\rПри наличии "
                           "значений сеансовых ключей и отсутствия пароля запуск программы будет "
                           "НЕ ВОЗМОЖЕН!"),
            QStringLiteral("Проверка доступа"), Platform::BoxIcon::Warning);
        S.AssignOnShow = true;
    }

    // The clock is read once the message above is closed.
    const LockVerdict lock = LockVerdictOf(S.LockStamp, Platform::Now);
    if (lock.LockedUntil) {
        // The notice counts down to the lock as it holds: a stamp further ahead than a lock
        // runs counts from now.
        if (lock.Capped)
            S.LockStamp = FormatMoment(*lock.LockedUntil, Platform::DecimalSeparator());
        TForm5 notice(this);
        if (RunModal(notice) != QDialog::Accepted)
            Platform::EndProcessNow(); // the lock stamp stays, as with "Закрыть"
    }
    if (lock.Stamped)
        Platform::Store().ClearLockStamp(S.ListName);

    // The check leaves the password, its cipher values and the keys in plain text in memory.
    if (access == ListAccess::PasswordSet)
        OnPassword();

    Edit1->clear();
}

void TForm1::FormShow() {
    // The substitute of MS Sans Serif runs a little wider: the label grows to keep its three
    // exclamation marks (it still ends left of Label2 and Edit1). Measured here rather than at
    // construction, so that the bold face is not loaded while only the list picker is open.
    Label1->resize(std::max(183, Label1->sizeHint().width()), 13);
    if (SessionState.AssignOnShow) {
        PerformClick(N4, &TForm1::N4Click);
        SessionState.AssignOnShow = false;
        if (SessionEnded())
            return;
    }
    Edit1->setFocus();
    N7->setChecked(true);
    SetEdit1Masked(true);
    ButtonFlat();
    QApplication::processEvents();
}
