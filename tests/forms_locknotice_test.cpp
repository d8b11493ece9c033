// The lock notice: the countdown of a locked list, its release, and the two ways out.
#include "TestSupport.h"

#include "KeyListStore.h"
#include "Moment.h"
#include "SessionState.h"
#include "Unit5.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

constexpr double kSecond = 1.0 / 86400.0;

class LockNoticeTest : public WidgetTest {
protected:
    // A list locked until `secondsAhead` from now, and the notice shown for it.
    void showNotice(double secondsAhead) {
        SessionState.ListName = Cp("Рабочий");
        SessionState.LockStamp = FormatMoment(now + secondsAhead * kSecond, '.');
        lockedUntil = ParseMoment(SessionState.LockStamp).value();
        notice = std::make_unique<TForm5>();
        notice->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        notice.reset();
        WidgetTest::TearDown();
    }

    // A tick of the notice's timer with the clock `secondsLeft` before the stamp.
    void tickAt(double secondsLeft) {
        now = lockedUntil - secondsLeft * kSecond;
        notice->Timer1Timer();
    }

    bool showsLocked() const {
        return notice->Button1->text() == QStringLiteral("Закрыть") &&
               notice->Image1->isVisible() && !notice->Image2->isVisible() &&
               notice->Timer1->isActive();
    }
    bool showsReleased() const {
        return notice->Button1->text() == QStringLiteral("Далее") && !notice->Image1->isVisible() &&
               notice->Image2->isVisible() && !notice->Timer1->isActive() &&
               notice->Label1->text() == QStringLiteral("доступен к работе");
    }

    double lockedUntil = 0;
    std::unique_ptr<TForm5> notice;
};

TEST_F(LockNoticeTest, CountsDownTheLockThenLetsTheUserGoOn) {
    showNotice(150);
    EXPECT_TRUE(showsLocked());
    EXPECT_EQ(notice->Label2->text(), QStringLiteral("Список ключей "));
    EXPECT_EQ(notice->Label1->text(), QStringLiteral("заблокирован на:"));

    const struct {
        double secondsLeft;
        const char* shown;
    } ticks[] = {
        {149, "0:02:29"}, {148, "0:02:28"}, {61, "0:01:01"}, {1, "0:00:01"}, {0.4, "0:00:00"}};
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.shown);
        tickAt(tick.secondsLeft);
        EXPECT_TRUE(showsLocked());
        EXPECT_EQ(notice->Label2->text(), QStringLiteral("Список ключей \"Рабочий\""));
        EXPECT_EQ(notice->Label1->text(),
                  QStringLiteral("заблокирован на: ") + QString::fromLatin1(tick.shown));
        // The labels grow with their text: nothing of it is cut off.
        for (const QLabel* label : {notice->Label1, notice->Label2})
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }

    tickAt(0); // the stamp is now: released
    EXPECT_TRUE(showsReleased());
    EXPECT_EQ(notice->Label2->text(), QStringLiteral("Список ключей \"Рабочий\""));

    // Enter presses "Далее", which closes the window.
    QTest::keyClick(notice.get(), Qt::Key_Return);
    EXPECT_TRUE(notice->isHidden());
    EXPECT_EQ(notice->result(), QDialog::Accepted);
}

// The idle limit ran all through the lock; the user who waited it out gets the whole limit
// again once the notice lets them go on, and not before.
TEST_F(LockNoticeTest, GoingOnRestartsTheIdleCountdown) {
    SessionState.IdleMinutes = 10;
    SessionState.IdleSecondsLeft = 7;
    showNotice(3);
    tickAt(2);
    EXPECT_EQ(SessionState.IdleSecondsLeft, 7);
    tickAt(0);
    ASSERT_TRUE(showsReleased());
    EXPECT_EQ(SessionState.IdleSecondsLeft, 600);
}

TEST_F(LockNoticeTest, ALockEndingWithinTheFirstSecondKeepsTheDesignTextOfTheName) {
    showNotice(0.5);
    tickAt(-0.5);
    EXPECT_TRUE(showsReleased());
    EXPECT_EQ(notice->Label2->text(), QStringLiteral("Список ключей "));
}

TEST_F(LockNoticeTest, CloseWhileLockedEndsTheProcessAndKeepsTheStamp) {
    showNotice(600);
    store().WriteLockStamp(SessionState.ListName, SessionState.LockStamp);
    tickAt(500);
    EXPECT_THROW(notice->Button1Click(), ProcessEnded);
    EXPECT_EQ(store().ReadList(SessionState.ListName).LockStamp, SessionState.LockStamp);
}

TEST_F(LockNoticeTest, NeitherEscapeNorTheWindowSystemSkipTheLock) {
    showNotice(600);
    tickAt(500);
    QTest::keyClick(notice.get(), Qt::Key_Escape);
    EXPECT_FALSE(notice->close());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(showsLocked());
}

TEST_F(LockNoticeTest, AStampMoreThanADayAheadShowsOnlyThePartBelowADay) {
    showNotice(86400 + 5 * 60);
    tickAt(86400 + 5 * 60);
    EXPECT_TRUE(showsLocked());
    EXPECT_EQ(notice->Label1->text(), QStringLiteral("заблокирован на: 0:05:00"));
}

TEST_F(LockNoticeTest, ShowsItsPictures) {
    showNotice(60);
    EXPECT_FALSE(notice->Image1->pixmap().isNull());
    EXPECT_FALSE(notice->Image2->pixmap().isNull());
    EXPECT_EQ(notice->Image1->pixmap().deviceIndependentSize().toSize(), QSize(41, 41));
    EXPECT_EQ(notice->Image2->pixmap().deviceIndependentSize().toSize(), QSize(57, 41));
}

} // namespace
