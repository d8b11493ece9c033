// The key pad window: dragging and snapping (the rules themselves are session rules), the
// running title, the popup menu, "О программе" and closing.
#include "TestSupport.h"

#include "KeyListStore.h"
#include "Look.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit3.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

// Records the primary screen size, because the snap positions below are written as W - n and H - n
// against it.
class KeyPadWindowTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        // Numbered from key 1, as start-up leaves it.
        SessionState.FirstNumber = 1;
        SessionState.PageIndex = 1;
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        screenW = screen.width();
        screenH = screen.height();
    }
    // Form3 is pointed at forms owned by a case or a fixture; clearing it keeps the global from
    // pointing at a destroyed form.
    void TearDown() override {
        Form3 = nullptr;
        KeyPadWidgetTest::TearDown();
    }

    int screenW = 0;
    int screenH = 0;
};

TEST_F(KeyPadWindowTest, DragFollowsTheMouseUntilRelease) {
    form->move(100, 120);
    // The press records the grab point in the control's coordinates and the window's place at that
    // moment.
    form->Panel1MouseDown(form->Panel1, Qt::LeftButton, {}, 20, 10);
    EXPECT_TRUE(form->Dragging);
    EXPECT_EQ(form->GrabX, 20);
    EXPECT_EQ(form->GrabY, 10);
    EXPECT_EQ(form->StartLeft, 100);
    EXPECT_EQ(form->StartTop, 120);

    // The pressed control moves with the window: each step reports the mouse's movement.
    form->Panel1MouseMove(form->Panel1, {}, 50, 25);
    // The move to (50, 25) is 30 right and 15 down of the grab point (20, 10), so the window goes
    // from (100, 120) to (130, 135).
    EXPECT_EQ(form->pos(), QPoint(130, 135));
    // The grab point stays (20, 10): (15, 10) is 5 left of it, so the window moves from 130 to 125
    // and keeps its top.
    form->Panel1MouseMove(form->Panel1, {}, 15, 10);
    EXPECT_EQ(form->pos(), QPoint(125, 135));

    form->Panel1MouseUp(form->Panel1, Qt::LeftButton, {}, 15, 10);
    EXPECT_FALSE(form->Dragging);
    // After release, moves no longer shift the window.
    form->Panel1MouseMove(form->Panel1, {}, 80, 60);
    EXPECT_EQ(form->pos(), QPoint(125, 135));
    // The place of the last press is kept until the next one.
    EXPECT_EQ(form->StartLeft, 100);
}

TEST_F(KeyPadWindowTest, EveryMouseButtonStartsADrag) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        form->move(200, 200);
        // Label1 is passed as the pressed control; for each button a move 10 to the right moves
        // the window 10 to the right.
        form->Panel1MouseDown(form->Label1, button, {}, 5, 5);
        EXPECT_TRUE(form->Dragging) << button;
        form->Panel1MouseMove(form->Label1, {}, 15, 5);
        EXPECT_EQ(form->pos(), QPoint(210, 200)) << button;
        form->Panel1MouseUp(form->Label1, button, {}, 15, 5);
        EXPECT_FALSE(form->Dragging) << button;
    }
}

// Real presses: the surfaces start a drag with their own coordinates, and a press on the number
// label, the countdown or the key field (which Qt passes on to the panel beneath) starts none.
TEST_F(KeyPadWindowTest, OnlyTheDragSurfacesStartADragFromRealPresses) {
    form->show();
    struct Case {
        QWidget* target;
        bool drags;
    };
    // Label1 is shown so that it can take a real press.
    form->Label1->show();
    for (const Case& c : {Case{form->Panel1, true}, Case{form->Label1, true},
                          Case{form->Label2, false}, Case{form->Label3, false}}) {
        // Dragging is reset before each press so that a case that starts no drag is seen as such.
        form->Dragging = false;
        QTest::mousePress(c.target, Qt::LeftButton, {}, QPoint(3, 4));
        EXPECT_EQ(form->Dragging, c.drags) << c.target->objectName().toStdString();
        if (c.drags) {
            // The grab point is in the surface's own coordinates (3, 4), not mapped to the panel.
            EXPECT_EQ(form->GrabX, 3) << c.target->objectName().toStdString();
            EXPECT_EQ(form->GrabY, 4) << c.target->objectName().toStdString();
        }
        QTest::mouseRelease(c.target, Qt::LeftButton, {}, QPoint(3, 4));
        EXPECT_FALSE(form->Dragging);
    }
}

TEST_F(KeyPadWindowTest, SnapEndsTheDragUntilTheNextPress) {
    form->move(screenW - 520, 200);
    form->Panel1MouseDown(form->Panel1, Qt::LeftButton, {}, 10, 10);
    form->Panel1MouseMove(form->Panel1, {}, 10 + 91, 10); // Left = W - 429
    // From W - 429 the window snaps to W - 418, and the snap ends the drag.
    EXPECT_EQ(form->pos(), QPoint(screenW - 418, 200));
    EXPECT_FALSE(form->Dragging);

    // The button is still held, but the window no longer follows.
    form->Panel1MouseMove(form->Panel1, {}, 10 - 100, 10);
    EXPECT_EQ(form->pos(), QPoint(screenW - 418, 200));

    // A new press starts a new drag.
    form->Panel1MouseDown(form->Panel1, Qt::LeftButton, {}, 10, 10);
    // The new drag starts from the snapped place: 100 to the left of W - 418 is W - 518.
    form->Panel1MouseMove(form->Panel1, {}, 10 - 100, 10);
    EXPECT_EQ(form->pos(), QPoint(screenW - 518, 200));
}

TEST_F(KeyPadWindowTest, DraggingDownSnapsToTheBottom) {
    form->move(100, screenH - 300);
    form->Panel1MouseDown(form->Panel2, Qt::LeftButton, {}, 30, 20);
    // 100 down from H - 300 reaches H - 200, still far from the bottom, so the window simply
    // follows.
    form->Panel1MouseMove(form->Panel2, {}, 30, 20 + 100);
    EXPECT_EQ(form->pos(), QPoint(100, screenH - 200));
    form->Panel1MouseMove(form->Panel2, {}, 30, 20 + 80); // Top = H - 120 > H - 130
    // From H - 120 the window snaps to H - 117 and the drag ends.
    EXPECT_EQ(form->pos(), QPoint(100, screenH - 117));
    EXPECT_FALSE(form->Dragging);
}

TEST_F(KeyPadWindowTest, MouseMoveWithoutPressPullsBackAWindowAboveTheScreen) {
    form->move(100, -6);
    // The form itself is the sender and no press is held; a window whose top is above the screen
    // moves down to top 0, its left unchanged.
    form->Panel1MouseMove(form.get(), {}, 30, 30);
    EXPECT_EQ(form->pos(), QPoint(100, 0));
}

TEST_F(KeyPadWindowTest, PressesAreRoutedFromTheSurfacesButNotFromTheKeyButtons) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Presses on Panel1 and CheckBox1 reach the drag with their own coordinates (4, 3).
    for (QWidget* surface :
         {static_cast<QWidget*>(form->Panel1), static_cast<QWidget*>(form->CheckBox1)}) {
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(4, 3));
        EXPECT_TRUE(form->Dragging) << surface->objectName().toStdString();
        EXPECT_EQ(form->GrabX, 4);
        EXPECT_EQ(form->GrabY, 3);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(4, 3));
        EXPECT_FALSE(form->Dragging) << surface->objectName().toStdString();
    }
    // A press on a key button starts no drag.
    QTest::mousePress(form->SpeedButton1, Qt::LeftButton, {}, QPoint(4, 3));
    EXPECT_FALSE(form->Dragging);
    QTest::mouseRelease(form->SpeedButton1, Qt::LeftButton, {}, QPoint(4, 3));
}

// Real mouse events: each motion reaches Panel1MouseMove once, so the window moves exactly as
// far as the mouse, with any button, from every drag surface.
TEST_F(KeyPadWindowTest, ADragMovesTheWindowAsFarAsTheMouse) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Label1->show();
    struct Case {
        QWidget* surface;
        QPoint at;
        Qt::MouseButton button;
    };
    // Each case pairs a surface with a point on it and a button, so the label and check box are
    // tested as drag surfaces too.
    for (const Case& c : {Case{form->Panel1, {242, 110}, Qt::LeftButton},
                          Case{form->Panel1, {242, 110}, Qt::RightButton},
                          Case{form->Label1, {20, 5}, Qt::MiddleButton},
                          Case{form->CheckBox1, {150, 8}, Qt::LeftButton}}) {
        const std::string name = c.surface->objectName().toStdString();
        form->move(100, 100); // clear of the edges of the smallest screen
        QTest::mousePress(c.surface, c.button, {}, c.at);
        // The mouse moves 100 right and 40 down, so the window must go from (100, 100) to exactly
        // (200, 140), which holds only if each motion is handled once.
        QTest::mouseMove(c.surface, c.at + QPoint(100, 40));
        EXPECT_EQ(form->pos(), QPoint(200, 140)) << name << " " << c.button;
        // The surface moved with the window: the mouse is back over the pressed spot.
        QTest::mouseRelease(c.surface, c.button, {}, c.at);
        EXPECT_FALSE(form->Dragging) << name;
        // Even for the right button, a release after a drag opens no menu.
        EXPECT_FALSE(form->PopupMenu1->isVisible()) << name << ": a drag opened the menu";
    }
}

TEST_F(KeyPadWindowTest, ThePopupMenuOpensWhenTheRightButtonComesUpWithoutADrag) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QPoint bare(242, 110);
    // A right press starts a drag and opens nothing; the release without movement ends the drag
    // and opens the menu.
    QTest::mousePress(form->Panel1, Qt::RightButton, {}, bare);
    EXPECT_FALSE(form->PopupMenu1->isVisible()) << "the menu opened on the press";
    EXPECT_TRUE(form->Dragging);
    QTest::mouseRelease(form->Panel1, Qt::RightButton, {}, bare);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    EXPECT_FALSE(form->Dragging);
    form->PopupMenu1->hide();
    const QPoint before = form->pos();
    // The drag ended at release, so a later move leaves the window where it was.
    form->Panel1MouseMove(form->Panel1, {}, 260, 90);
    EXPECT_EQ(form->pos(), before);

    // On the check box as well; a key button, which starts no drag, opens it on the press.
    QTest::mousePress(form->CheckBox1, Qt::RightButton, {}, QPoint(150, 8));
    QTest::mouseRelease(form->CheckBox1, Qt::RightButton, {}, QPoint(150, 8));
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    form->PopupMenu1->hide();
    // The context menu event is sent straight to SpeedButton3, as a key button starts no drag and
    // gets the menu at once.
    QContextMenuEvent onButton(QContextMenuEvent::Mouse, QPoint(5, 5),
                               form->SpeedButton3->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form->SpeedButton3, &onButton);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    EXPECT_FALSE(form->Dragging);
    form->PopupMenu1->hide();
}

TEST_F(KeyPadWindowTest, TitleRunsOneCharacterPerTickAndComesBack) {
    const std::string start = Cp("Звельта       ");
    SessionState.TitleText = start;

    // Each tick shows the current text as both application and window title, then moves its first
    // character to the end.
    form->Timer2Timer();
    EXPECT_EQ(Platform::ApplicationTitle(), QStringLiteral("Звельта       "));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Звельта       "));
    EXPECT_EQ(SessionState.TitleText, Cp("вельта       З"));

    form->Timer2Timer();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("вельта       З"));

    // The loop brings the tick count to start.size(), one full turn, so the text is back at its
    // start while the titles show the turn before it.
    for (std::size_t tick = 2; tick < start.size(); ++tick)
        form->Timer2Timer();
    EXPECT_EQ(SessionState.TitleText, start);
    EXPECT_EQ(form->windowTitle(), QStringLiteral(" Звельта      "));
}

// One popup state and what the menu must show in it.
struct PopupCase {
    const char* name;
    bool listView;
    bool editMode;
    bool withPassword;
    const char* passwordItem;
    bool listItemsEnabled; // N11, N4, N5, N6
    bool viewItemEnabled;  // N14
};

// List view disables N11, N4, N5 and N6; edit mode disables N14; the N4 text follows whether a
// password is set.
const PopupCase kPopupCases[] = {
    {"buttons, no password", false, false, false, "Назначить пароль", true, true},
    {"buttons, password", false, false, true, "Сменить пароль", true, true},
    {"list view", true, false, true, "Сменить пароль", false, true},
    {"edit mode", false, true, true, "Сменить пароль", true, false},
    {"edit mode, no password", false, true, false, "Назначить пароль", true, false},
};

TEST_F(KeyPadWindowTest, PopupAdaptsItsItemsToViewModeAndPassword) {
    for (const PopupCase& c : kPopupCases) {
        SCOPED_TRACE(c.name);
        SessionState.ListName = Cp("Работа");
        SessionState.Password = c.withPassword ? "secret" : "";
        SessionState.IdleMinutes = 10;
        // The idle count is set low so the check below sees the popup reset it to IdleMinutes
        // times 60, that is 600 seconds.
        SessionState.IdleSecondsLeft = 17;
        form->N15->setChecked(!c.listView);
        form->N13->setChecked(c.listView);
        form->N5->setChecked(c.editMode);
        // Start from the opposite of what is expected, so every state is really set.
        for (QAction* item : {form->N11, form->N4, form->N5, form->N6})
            item->setEnabled(!c.listItemsEnabled);
        form->N14->setEnabled(!c.viewItemEnabled);

        // Calls the popup handler directly, without a mouse.
        form->PopupMenu1Popup();

        EXPECT_EQ(form->N4->text(), QString::fromUtf8(c.passwordItem));
        // N9 shows the list name in brackets.
        EXPECT_EQ(form->N9->text(), QStringLiteral("Список ключей [Работа]"));
        for (QAction* item : {form->N11, form->N4, form->N5, form->N6})
            EXPECT_EQ(item->isEnabled(), c.listItemsEnabled) << item->text().toStdString();
        EXPECT_EQ(form->N14->isEnabled(), c.viewItemEnabled);
        // These four items stay enabled in every state.
        for (QAction* item : {form->N9, form->N7, form->N2, form->N1})
            EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        EXPECT_EQ(SessionState.IdleSecondsLeft, 600);
    }
}

TEST_F(KeyPadWindowTest, AboutShowsTheAboutWindowModally) {
    TForm3 about;
    Form3 = &about;
    bool shownModally = false;
    // The handler records which widget runs modally and closes the about window through its
    // button, so N2Click returns.
    OnNextModal([&](QWidget* modal) {
        shownModally = modal == &about;
        about.Button1Click();
    });
    form->N2Click();
    EXPECT_TRUE(shownModally);
    // Once closed, the about window is hidden and its Timer1 stopped.
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(about.Timer1->isActive());
}

TEST_F(KeyPadWindowTest, AboutBeforeTheAboutWindowExistsDoesNothing) {
    // With no about window, N2Click opens nothing modal.
    Form3 = nullptr;
    form->N2Click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

class KeyPadCloseTest : public KeyPadWindowTest {
protected:
    // A stamp is stored so that close is seen to clear it, and the about timer is started so close
    // is seen to stop it.
    void SetUp() override {
        KeyPadWindowTest::SetUp();
        SessionState.ListName = Cp("Работа");
        SessionState.Password = "secret";
        store().WriteLockStamp(SessionState.ListName, "46000,5");
        about = std::make_unique<TForm3>();
        Form3 = about.get();
        about->Timer1->start();
    }
    void TearDown() override {
        Form3 = nullptr;
        about.reset();
        KeyPadWindowTest::TearDown();
    }
    std::unique_ptr<TForm3> about;
};

TEST_F(KeyPadCloseTest, CloseStopsTheAboutTimersClearsTheStampAndFades) {
    // Closing stops both about timers, clears the stamp, fades the window to opacity 0 and shows
    // no box.
    form->FormClose();
    EXPECT_FALSE(about->Timer1->isActive());
    EXPECT_FALSE(about->Timer2->isActive());
    EXPECT_TRUE(store().ReadList(SessionState.ListName).LockStamp.empty());
    EXPECT_EQ(form->windowOpacity(), 0.0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(KeyPadCloseTest, CloseEndsAnOpenAboutWindowsModalRun) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    bool aboutWasOpen = false;
    // close is called from inside the about window's modal run; that run must end and both windows
    // end up hidden.
    OnNextModal([&](QWidget* modal) {
        aboutWasOpen = modal == about.get();
        form->close(); // as the idle timeout does
    });
    EndIfStillOpen(about.get());
    form->N2Click();
    EXPECT_TRUE(aboutWasOpen);
    EXPECT_FALSE(about->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(about->Timer1->isActive());
}

TEST_F(KeyPadCloseTest, CloseGoesOnQuietlyWhenTheStampCannotBeCleared) {
    // Another connection holds the store's write lock, and this one does not wait for it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // With no busy timeout the write fails at once instead of waiting for the other connection's
    // lock.
    store().SetBusyTimeout(0);

    // The failed clear neither throws nor shows a box, and the rest of the close still runs.
    EXPECT_NO_THROW(form->FormClose());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(about->Timer1->isActive());
    EXPECT_EQ(form->windowOpacity(), 0.0);

    // Ends the other connection's lock and closes it.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(KeyPadCloseTest, ExitClosesTheWindowThroughTheCloseHandler) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Exit goes through close, so the close handler clears the stamp and stops the about timers.
    form->N1Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(store().ReadList(SessionState.ListName).LockStamp.empty());
    EXPECT_FALSE(about->Timer2->isActive());
}

} // namespace
