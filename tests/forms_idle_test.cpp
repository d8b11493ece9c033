// The idle countdown of the key pad: what restarts it, and the close at zero (its text is a
// session rule).
#include "TestSupport.h"

#include "Ending.h"
#include "KeyListStore.h"
#include "Look.h"
#include "SessionState.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

class IdleTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        SessionState.IdleMinutes = 10;
        SessionState.IdleSecondsLeft = 600;
        SessionState.FirstNumber = 1;
        SessionState.PageIndex = 1;
        SessionState.ListName = Cp("Работа");
        Platform::TestHooks().wait = [this](int ms) { waits.push_back(ms); };
    }
    // The key pad as after start-up: shown, with its countdown running.
    void ShowKeyPad() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Timer2->stop();
        form->Timer3->start();
    }

    std::vector<int> waits;
};

TEST_F(IdleTest, RestartsOnActivityOnly) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> action;
        bool restarts;
    };
    const Case cases[] = {
        {"key field text changes", [](TForm1& f) { f.Edit1->setText(QStringLiteral("xyz")); },
         true},
        {"key field cleared", [](TForm1& f) { f.Edit1->clear(); }, true},
        {"window activated", [](TForm1& f) { f.FormActivate(); }, true},
        {"popup menu opens", [](TForm1& f) { f.PopupMenu1Popup(); }, true},
        {"same text set again", [](TForm1& f) { f.Edit1->setText(f.Edit1->text()); }, false},
        {"mouse moved", [](TForm1& f) { f.Panel1MouseMove(f.Panel1, {}, 30, 30); }, false},
        {"window dragged",
         [](TForm1& f) {
             f.Panel1MouseDown(f.Panel1, Qt::LeftButton, {}, 10, 10);
             f.Panel1MouseMove(f.Panel1, {}, 20, 20);
             f.Panel1MouseUp(f.Panel1, Qt::LeftButton, {}, 20, 20);
         },
         false},
    };
    for (const Case& c : cases) {
        form->Edit1->setText(QStringLiteral("abc"));
        SessionState.IdleSecondsLeft = 42;
        c.action(*form);
        EXPECT_EQ(SessionState.IdleSecondsLeft, c.restarts ? 600 : 42) << c.name;
    }
}

TEST_F(IdleTest, TenIdleMinutesCloseTheKeyPad) {
    SessionState.Password = "secret";
    store().WriteLockStamp(SessionState.ListName, "46000,5");
    ShowKeyPad();

    form->Timer3Timer();
    EXPECT_EQ(form->Label3->text(), QStringLiteral("09:59"));
    for (int tick = 2; tick < 600; ++tick)
        form->Timer3Timer();
    EXPECT_EQ(form->Label3->text(), QStringLiteral("00:01"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(waits.empty());

    form->Timer3Timer();
    EXPECT_EQ(form->Label3->text(), QStringLiteral("00:00"));
    EXPECT_FALSE(form->Timer3->isActive());
    EXPECT_EQ(waits, std::vector<int>{1000});
    EXPECT_FALSE(form->isVisible());
    // The close handler ran.
    EXPECT_TRUE(store().ReadList(SessionState.ListName).LockStamp.empty());
}

TEST_F(IdleTest, RefusedCloseLeavesZeroAndNoCountdown) {
    // No password: the close query refuses. With the password item disabled it asks nothing.
    SessionState.Password.clear();
    form->N4->setEnabled(false);
    ShowKeyPad();
    SessionState.IdleSecondsLeft = 1;

    form->Timer3Timer();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("00:00"));
    EXPECT_FALSE(form->Timer3->isActive());
    EXPECT_FALSE(boxes.empty()); // the close query's warning

    // Later activity sets the count back but shows nothing and starts nothing.
    form->FormActivate();
    EXPECT_EQ(SessionState.IdleSecondsLeft, 600);
    EXPECT_FALSE(form->Timer3->isActive());
    EXPECT_EQ(form->Label3->text(), QStringLiteral("00:00"));
}

TEST_F(IdleTest, ZeroDuringStartUpEndsTheProcessWithoutTheCloseHandler) {
    // The key pad has never been shown: the start-up dialogs are still open.
    SessionState.Password = "secret";
    store().WriteLockStamp(SessionState.ListName, "46000,5");
    form->Timer3->start();
    SessionState.IdleSecondsLeft = 1;

    EXPECT_THROW(form->Timer3Timer(), ProcessEnded);
    EXPECT_FALSE(form->Timer3->isActive());
    EXPECT_FALSE(store().ReadList(SessionState.ListName).LockStamp.empty());
}

// A window of the program over the key pad restarts the countdown when it closes, as the key
// pad's activation does under a window manager; none comes without one (a bare X server, this
// offscreen platform). A window closing over another one that stays open, or before the key pad
// is first shown, restarts nothing.
TEST_F(IdleTest, AModalWindowClosingOverTheKeyPadRestartsTheCountdown) {
    QDialog over(form.get());
    QDialog inner(&over);
    struct Case {
        const char* name;
        bool keyPadShown;
        bool nested; // a second window over the first closes while the first stays open
        int expected;
    };
    for (const Case& c : {Case{"before the key pad is shown", false, false, 42},
                          Case{"over the shown key pad", true, false, 600},
                          Case{"inside another modal window", true, true, 42}}) {
        SCOPED_TRACE(c.name);
        if (c.keyPadShown && !form->isVisible())
            ShowKeyPad();
        int left = -1;
        // Each window ends from its own modal run, once shown.
        QTimer::singleShot(0, &over, [&] {
            SessionState.IdleSecondsLeft = 42;
            if (c.nested) {
                QTimer::singleShot(0, &inner, [&] { inner.accept(); });
                RunModal(inner);
                QCoreApplication::processEvents();
                left = SessionState.IdleSecondsLeft;
            }
            over.accept();
        });
        RunModal(over);
        QCoreApplication::processEvents();
        if (!c.nested)
            left = SessionState.IdleSecondsLeft;
        EXPECT_EQ(left, c.expected);
    }
}

// The countdown changes every second; its name does not, so that a screen reader does not
// announce each second. The time left stays readable as its description.
TEST_F(IdleTest, TheCountdownKeepsItsAccessibleNameAndDescribesTheTimeLeft) {
    SessionState.Password = "secret";
    ShowKeyPad();
    QAccessibleInterface* countdown = QAccessible::queryAccessibleInterface(form->Label3);
    ASSERT_NE(countdown, nullptr);
    for (const QString& shown : {QStringLiteral("09:59"), QStringLiteral("09:58")}) {
        form->Timer3Timer();
        ASSERT_EQ(form->Label3->text(), shown);
        EXPECT_EQ(countdown->text(QAccessible::Name),
                  QStringLiteral("До окончания сеанса осталось"));
        EXPECT_EQ(countdown->text(QAccessible::Description), shown);
    }
}

} // namespace
