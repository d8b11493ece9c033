#pragma once
// TForm1, the key pad: the program's main window. Its handlers are spread over several files by
// feature: Unit1.cpp (construction, start-up, event plumbing), Unit1Pad.cpp (pages, key reveal,
// clipboard), Unit1Access.cpp (password check, assignment and change, close query),
// Unit1Edit.cpp (edit mode, list view, list deletion), Unit1Window.cpp (dragging, title, popup
// menu, close, idle countdown).

#include <array>
#include <optional>
#include <string>

#include <QPoint>
#include <QWidget>

#include "Look.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TBevelPanel;
struct EndingPlace;

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- controls ---
    TBevelPanel* Panel1;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton6;
    QToolButton* SpeedButton7;
    QToolButton* SpeedButton8;
    QToolButton* SpeedButton9;
    QToolButton* SpeedButton10;
    QLabel* Label1; // "РЕЖИМ РЕДАКТИРОВАНИЯ!!!"
    QLabel* Label2; // number of the key last pressed, right edge at x = 249
    QLabel* Label3; // idle countdown
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    TBevelPanel* Panel2;
    TComboBox* ComboBox1;
    QTimer* Timer1; // edit-mode blink
    QTimer* Timer2; // running title
    QTimer* Timer3; // idle countdown

    QMenu* PopupMenu1;
    QAction* N9; // "Список ключей [name]"
    QMenu* N11Menu;
    QAction* N11;  // "Диапазон ключей" (submenu)
    QAction* N12;  // "1-10"
    QAction* N101; // "11-20"
    QAction* N201; // "21-30"
    QAction* N401; // "31-40"
    QMenu* N14Menu;
    QAction* N14; // "Вид окна" (submenu)
    QAction* N15; // "Кнопки"
    QAction* N13; // "Список"
    QAction* N10; // separator
    QAction* N7;  // "Скрыть данные"
    QAction* N4;  // "Назначить пароль" / "Сменить пароль"
    QAction* N5;  // "Режим редактирования"
    QAction* N16; // separator
    QAction* N6;  // "Удалить все данные"
    QAction* N3;  // separator
    QAction* N2;  // "О программе"
    QAction* N1;  // "Выход"

    QMenu* PopupMenu2;
    QAction* N8; // "Копировать в буфер обмена"

    // The window menu (Alt+Space): a separator and "&О программе", command 100.
    QMenu* WindowMenu;
    QAction* WindowMenuAbout;
    static constexpr int AboutCommandId = 100;

    // Button n (1..10).
    QToolButton* SpeedButton(int n) const { return speedButtons_.at(n - 1); }

    // --- start-up (Unit1.cpp) ---
    void FormCreate();
    void FormShow();

    // --- pages, key reveal, clipboard (Unit1Pad.cpp) ---
    void KeyNumber();
    void ButtonFlat();
    void N12Click();
    void N101Click();
    void N201Click();
    void N401Click();
    void SelectPage(int page);
    // The press family: one implementation for the ten buttons.
    void SpeedButtonClick(int n);
    void SpeedButton1Click() { SpeedButtonClick(1); }
    void SpeedButton2Click() { SpeedButtonClick(2); }
    void SpeedButton3Click() { SpeedButtonClick(3); }
    void SpeedButton4Click() { SpeedButtonClick(4); }
    void SpeedButton5Click() { SpeedButtonClick(5); }
    void SpeedButton6Click() { SpeedButtonClick(6); }
    void SpeedButton7Click() { SpeedButtonClick(7); }
    void SpeedButton8Click() { SpeedButtonClick(8); }
    void SpeedButton9Click() { SpeedButtonClick(9); }
    void SpeedButton10Click() { SpeedButtonClick(10); }
    void KeyReveal(const std::string& text);
    void CopyKeyText(bool wanted);
    void N7Click();
    void N8Click();

    // --- access control (Unit1Access.cpp) ---
    void OnPassword();
    void N4Click();
    void FormCloseQuery(bool& CanClose);

    // --- edit mode, list view, deletion (Unit1Edit.cpp) ---
    void N5Click();
    void Timer1Timer();
    void EditModePress(int n); // the press family's path while N5 is checked
    void ButtonVisibleN();
    void ButtonVisibleY();
    void N13Click();
    void N15Click();
    void ComboBox1CloseUp();
    void N6Click();

    // --- placement, title, popup, close, idle (Unit1Window.cpp) ---
    // X and Y are in the sender's coordinates; pointer is where the mouse event put the pointer
    // on the desktop (taken from X and Y through the sender's place when not given).
    void Panel1MouseDown(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                         int X, int Y, std::optional<QPoint> pointer = std::nullopt);
    void Panel1MouseMove(QWidget* sender, Qt::KeyboardModifiers shift, int X, int Y,
                         std::optional<QPoint> pointer = std::nullopt);
    void Panel1MouseUp(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int X,
                       int Y);
    void Timer2Timer();
    void PopupMenu1Popup();
    void N1Click();
    void N2Click();
    void FormClose();
    void Timer3Timer();
    void Edit1Change();
    void FormActivate();

    // Drag state of the window.
    bool Dragging = false;
    int GrabX = 0;
    int GrabY = 0;
    int StartLeft = 0;
    int StartTop = 0;
    // The pointer's place on the desktop at the press.
    QPoint PressedAt;

    // Performs a menu item's click action from code: the handler runs only while the item is
    // enabled. A store error goes on up to the caller's handler, as with any call.
    void PerformClick(QAction* item, void (TForm1::*handler)());

    // Edit1's mask on or off (the check of N7 is the state; this only draws it).
    void SetEdit1Masked(bool masked);

    // True once the key pad has been shown; before that the start-up dialogs are running.
    bool WasShown() const { return wasShown_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void ConnectHandlers();
    void BuildKeyboardPaths();
    void RunStartUp();

    std::array<QToolButton*, 10> speedButtons_{};
    bool wasShown_ = false;

    // Members added by the feature files go below, each in its own section.
    // --- Unit1Pad.cpp ---
    // A key button: its picture right of its caption, both centred.
    static QToolButton* NewKeyButton(QWidget* parent);
    // Keeps Label2 as wide as its caption with its right edge at x = 249, whoever sets it.
    void AnchorLabel2();
    // --- Unit1Access.cpp ---
    bool assigning_ = false; // N4Click is running
    // --- Unit1Edit.cpp ---
    TCloseUpTie comboBox1CloseUp_; // ComboBox1's close-up reaches the key pad while it lives
    // --- Unit1Window.cpp ---
    // The idle limit in every state: what IdleLimitStep says for where the program stands.
    void IdleLimitReached();
    EndingPlace WhereEnding() const;
    // Panel1, Label1, CheckBox1 and Panel2: a press there starts a drag.
    bool IsDragSurface(const QWidget* widget) const;
    // Where the right button went down, for the popup menu on its release.
    QPoint rightPressAt_;
    // The drag surface where the mouse was pressed, until every button is up again.
    QWidget* pressedSurface_ = nullptr;
    // Opens PopupMenu1 under the control that has the focus (Shift+F10, the Menu key off Edit1).
    void PopupFromKeyboard();
};

extern TForm1* Form1;
