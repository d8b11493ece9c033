// The key pad among other windows: the program's dialogs and boxes belong to it and stay above
// it, a minimised modal window comes back, the place it was put is confirmed, dragging, the
// keyboard paths and what a screen reader is told.
#include "TestSupport.h"

#include "Ending.h"
#include "ProgramWindows.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace {

class DesktopTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        SessionState.FirstNumber = 1;
        SessionState.PageIndex = 1;
    }
    void TearDown() override {
        DestroyProgramWindows();
        KeyPadWidgetTest::TearDown();
    }

    // Shows the key pad and waits until it is on screen.
    void showPad() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
};

TEST_F(DesktopTest, ProgramWindowsAreTransientForTheKeyPadAndStayAboveIt) {
    CreateProgramWindows(form.get());
    showPad();
    for (QDialog* window : std::initializer_list<QDialog*>{Form2, Form3, Form4, Form5}) {
        const std::string name = window->metaObject()->className();
        EXPECT_EQ(window->parentWidget(), form.get()) << name;
        EXPECT_TRUE(window->isWindow()) << name;
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << name;
        for (Qt::WindowType button : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                      Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
            EXPECT_FALSE(window->windowFlags().testFlag(button)) << name;
    }
    // The password change's dialog, as the window system sees it while it is open.
    QWindow* transientParent = nullptr;
    OnNextModal([&](QWidget* modal) {
        transientParent = modal->windowHandle()->transientParent();
        static_cast<QDialog*>(modal)->done(QDialog::Accepted);
    });
    Form2->exec();
    EXPECT_EQ(transientParent, form->windowHandle());
}

// Start-up's own dialogs are made before the key pad is shown: owned by it all the same, so that
// they stay above it once it is.
TEST_F(DesktopTest, StartUpDialogsBelongToTheKeyPad) {
    TForm2 password(form.get());
    TForm4 picker(form.get());
    TForm5 notice(form.get());
    for (QDialog* window : std::initializer_list<QDialog*>{&password, &picker, &notice}) {
        EXPECT_EQ(window->parentWidget(), form.get());
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    // Without an owner (tests make them so) a dialog does not claim the top.
    EXPECT_FALSE(TForm2().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(DesktopTest, MessageBoxesAreTransientForTheirOwnerAndOnTop) {
    showPad();
    Platform::TestHooks().messageBox = nullptr; // the real box
    QWindow* transientParent = nullptr;
    bool onTop = false;
    OnNextModal([&](QWidget* modal) {
        transientParent = modal->windowHandle()->transientParent();
        onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        static_cast<QMessageBox*>(modal)->done(0);
    });
    Platform::MessageBox(form.get(), QStringLiteral("Пароль успешно установлен"),
                         QStringLiteral("Проверка доступа"), Platform::BoxIcon::Information);
    EXPECT_EQ(transientParent, form->windowHandle());
    EXPECT_TRUE(onTop);
}

// A real message box opens centred over the window that leads to it: the modal dialog open at
// the time, else its owner's window; with neither shown (the key pad hidden during start-up),
// in the middle of the screen; always kept on the screen.
TEST_F(DesktopTest, MessageBoxesOpenOverTheWindowThatLeadsToThem) {
    Platform::TestHooks().messageBox = nullptr; // the real box
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Opens a box owned by the key pad and gives back its frame as it was shown.
    const auto boxFrame = [this] {
        QRect shown;
        QTimer::singleShot(0, [&shown] {
            QWidget* box = QApplication::activeModalWidget();
            shown = box->frameGeometry();
            static_cast<QDialog*>(box)->done(0);
        });
        Platform::MessageBox(form.get(), QStringLiteral("Поле должно быть заполнено!"),
                             QStringLiteral("Установка пароля"), Platform::BoxIcon::Error);
        return shown;
    };
    const auto expectCentredOver = [&screen](const QRect& box, const QRect& over) {
        EXPECT_TRUE(screen.contains(box)) << "the box leaves the screen";
        const QRect kept(QPoint(std::clamp(over.center().x() - box.width() / 2, screen.left(),
                                           screen.right() + 1 - box.width()),
                                std::clamp(over.center().y() - box.height() / 2, screen.top(),
                                           screen.bottom() + 1 - box.height())),
                         box.size());
        EXPECT_LE((box.center() - kept.center()).manhattanLength(), 2)
            << "the box's middle is at " << box.center().x() << "," << box.center().y();
    };
    {
        SCOPED_TRACE("no window shown");
        expectCentredOver(boxFrame(), screen);
    }
    {
        SCOPED_TRACE("over the key pad in the bottom-right corner");
        form->move(screen.right() + 1 - form->width(), screen.bottom() + 1 - form->height());
        showPad();
        expectCentredOver(boxFrame(), form->frameGeometry());
    }
    {
        SCOPED_TRACE("over the dialog open over the key pad");
        TForm2 dialog(form.get());
        QRect box, over;
        OnNextModal([&](QWidget*) {
            dialog.move(screen.left() + 20, screen.top() + 30);
            over = dialog.frameGeometry();
            box = boxFrame();
            dialog.done(QDialog::Accepted);
        });
        RunModal(dialog);
        expectCentredOver(box, over);
    }
}

// A window manager that offers minimise on a modal window anyway: the window comes straight back,
// and so does the key pad (some window managers minimise a dialog's owner with it).
TEST_F(DesktopTest, MinimisedWindowsComeBackWhileAModalWindowIsOpen) {
    Platform::KeepModalWindowsInSight();
    CreateProgramWindows(form.get());
    showPad();
    bool cameBack = false;
    bool padCameBack = false;
    OnNextModal([&](QWidget* modal) {
        modal->setWindowState(Qt::WindowMinimized);
        form->setWindowState(Qt::WindowMinimized);
        cameBack = QTest::qWaitFor([&] { return !modal->isMinimized(); }, 1000);
        padCameBack = QTest::qWaitFor([&] { return !form->isMinimized(); }, 1000);
        static_cast<QDialog*>(modal)->done(QDialog::Accepted);
    });
    Form2->exec();
    EXPECT_TRUE(cameBack);
    EXPECT_TRUE(padCameBack);
    EXPECT_TRUE(Form2->isHidden()); // ended as usual

    // With no modal window open, a minimised window stays so.
    form->setWindowState(Qt::WindowMinimized);
    QTest::qWait(50);
    EXPECT_TRUE(form->isMinimized());
}

// The list view's drop-down: rows 18 pixels high in the box's font, in a short list under the
// box that scrolls through the forty entries.
TEST_F(DesktopTest, TheListViewsDropDownIsAShortScrollingListUnderTheBox) {
    for (int n = 1; n <= 40; ++n)
        SessionState.Keys[n] = "key" + std::to_string(n);
    showPad();
    form->N13Click();
    ASSERT_EQ(form->ComboBox1->count(), 40);
    form->ComboBox1->showPopup();
    QAbstractItemView* list = form->ComboBox1->view();
    QWidget* popup = list->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).height(), 18);
    EXPECT_EQ(list->font().family(), form->ComboBox1->font().family());
    EXPECT_EQ(list->font().pixelSize(), form->ComboBox1->font().pixelSize());
    EXPECT_TRUE(list->font().bold());
    EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).top(), 18);
    const QRect box(form->ComboBox1->mapToGlobal(QPoint(0, 0)), form->ComboBox1->size());
    EXPECT_GE(popup->geometry().top(), box.bottom()) << "the list covers the box";
    EXPECT_LE(popup->height(), 8 * 18 + 8);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    form->ComboBox1->hidePopup();
}

// Shift+F10 opens the key pad's menu wherever the focus is; the menu key opens the focused
// control's menu: on the key field its own menu (the keyboard's way to "Копировать в буфер
// обмена"), elsewhere the key pad's.
TEST_F(DesktopTest, ThePopupMenusOpenFromTheKeyboard) {
    showPad();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    struct Case {
        QWidget* focus;
        QMenu* menuKeyOpens;
    };
    for (const Case& c :
         {Case{form->Edit1, form->PopupMenu2}, Case{form->CheckBox1, form->PopupMenu1}}) {
        const std::string name = c.focus->objectName().toStdString();
        c.focus->setFocus();
        QTest::keyClick(c.focus, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_TRUE(form->PopupMenu1->isVisible()) << name;
        EXPECT_FALSE(form->PopupMenu2->isVisible()) << name;
        form->PopupMenu1->hide();
        // The menu key comes as a context menu request from the keyboard.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                  c.focus->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(c.focus, &menuKey);
        QMenu* other = c.menuKeyOpens == form->PopupMenu1 ? form->PopupMenu2 : form->PopupMenu1;
        EXPECT_TRUE(c.menuKeyOpens->isVisible()) << name;
        EXPECT_FALSE(other->isVisible()) << name;
        c.menuKeyOpens->hide();
    }
    // The right button on the key field opens its own menu too.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2),
                                 form->Edit1->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(form->Edit1, &rightClick);
    EXPECT_TRUE(form->PopupMenu2->isVisible());
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    form->PopupMenu2->hide();
}

// The keyboard in the key pad's menu: the same number of Downs from its opening reaches the same
// item whichever items are enabled (edit mode greys out "Вид окна", the list view four others);
// the enabled states stay as they are, and a disabled item reached does nothing.
TEST_F(DesktopTest, TheSameDownsReachEachMenuItemWhateverIsEnabled) {
    showPad();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QMenu* menu = form->PopupMenu1;
    // The items in order, separators left out.
    const QList<QAction*> items{form->N9, form->N11, form->N14, form->N7, form->N4,
                                form->N5, form->N6,  form->N2,  form->N1};
    struct State {
        const char* name;
        bool editMode, listView;
        QList<QAction*> disabled;
    };
    for (const State& state :
         {State{"buttons view", false, false, {}}, State{"edit mode", true, false, {form->N14}},
          State{"list view", false, true, {form->N11, form->N4, form->N5, form->N6}}}) {
        SCOPED_TRACE(state.name);
        // The menu reads the view and the mode from the check marks as it opens.
        form->N5->setChecked(state.editMode);
        form->N15->setChecked(!state.listView);
        for (int downs = 1; downs <= items.size(); ++downs) {
            menu->popup(form->mapToGlobal(QPoint(10, 10)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            for (int k = 0; k < downs; ++k)
                QTest::keyClick(menu, Qt::Key_Down);
            QAction* reached = items[downs - 1];
            EXPECT_EQ(menu->activeAction(), reached) << downs << " Downs";
            EXPECT_EQ(reached->isEnabled(), !state.disabled.contains(reached))
                << reached->text().toStdString();
            if (!reached->isEnabled()) {
                // Enter on it opens nothing and runs nothing; the menu stays.
                QTest::keyClick(menu, Qt::Key_Return);
                EXPECT_TRUE(menu->isVisible());
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            }
            menu->hide();
        }
    }
    form->N5->setChecked(false);
    form->N15->setChecked(true);
}

// Ctrl with a digit presses a key button as a click does: the key is revealed (and copied), in
// edit mode it is stored; typing in the field is untouched, and in the list view nothing happens.
TEST_F(DesktopTest, CtrlWithADigitPressesItsKeyButton) {
    storeList("Дом", "pw", {{7, "seven"}, {10, "ten"}});
    enterSession("Дом", "pw", {{7, "seven"}, {10, "ten"}});
    showPad();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->ButtonFlat();
    form->Edit1->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(form->Edit1, Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("seven"));
    QTest::keyClick(form->Edit1, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ten"));

    // Edit mode: the typed key goes into slot 3 after the question, and the digits typed
    // without Ctrl stay in the field.
    form->N5Click();
    form->Edit1->setFocus();
    QTest::keyClicks(form->Edit1, QStringLiteral("k3-1"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("k3-1"));
    QTest::keyClick(form->Edit1, Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Изменить значение 3-го ключа?")));
    EXPECT_EQ(SessionState.Keys[3], "k3-1");
    form->N5Click();

    // The list view hides the buttons: nothing to press.
    form->N13Click();
    QApplication::clipboard()->clear();
    QTest::keyClick(form.get(), Qt::Key_7, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST_F(DesktopTest, ScreenReadersHearAStableWindowNameAndEachButtonsSlotState) {
    enterSession("Дом", "pw", {{2, "two"}, {12, "twelve"}});
    QAccessibleInterface* pad = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->role(), QAccessible::Window);
    SessionState.TitleText = Cp("Звельта       ");
    for (int tick = 0; tick < 3; ++tick) {
        form->Timer2Timer();
        EXPECT_EQ(pad->text(QAccessible::Name), QStringLiteral("Звельта"));
    }
    EXPECT_NE(form->windowTitle(), QStringLiteral("Звельта")); // the visible title runs

    form->ButtonFlat();
    auto nameOf = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    EXPECT_EQ(nameOf(form->SpeedButton(1)), QStringLiteral("Ключ 1, пусто"));
    EXPECT_EQ(nameOf(form->SpeedButton(2)), QStringLiteral("Ключ 2, задан"));
    form->SelectPage(2);
    EXPECT_EQ(nameOf(form->SpeedButton(2)), QStringLiteral("Ключ 12, задан"));
    EXPECT_EQ(nameOf(form->SpeedButton(10)), QStringLiteral("Ключ 20, пусто"));
    for (int n = 1; n <= 10; ++n) {
        const QString said = nameOf(form->SpeedButton(n)) +
                             QAccessible::queryAccessibleInterface(form->SpeedButton(n))
                                 ->text(QAccessible::Description);
        EXPECT_FALSE(said.contains(QStringLiteral("two")) ||
                     said.contains(QStringLiteral("twelve")));
    }

    // The masked field tells no text.
    form->Edit1->setText(QStringLiteral("twelve"));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(form->Edit1);
    EXPECT_FALSE(field->text(QAccessible::Value).contains(QStringLiteral("twelve")));
}

} // namespace
