// Work run off the GUI thread while the window that asked for it stays on screen: disabled, under
// the busy cursor, the keyboard refused, the program's timers running; afterwards everything as
// it was, and what the work threw reaches the caller; a session that ends meanwhile.
#include "WhileBusy.h"

#include "Ending.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace {

// A shown dialog with a field and a button, as the password dialog has them.
class BusyTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&dialog);
        field = new QLineEdit(&dialog);
        button = new QPushButton(QStringLiteral("OK"), &dialog);
        layout->addWidget(field);
        layout->addWidget(button);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        field->setFocus();
    }

    QDialog dialog;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(BusyTest, TheWindowStaysShownDisabledAndBusyWhileTheWorkRuns) {
    // Another window of the program, enabled: the keyboard is refused there too.
    QLineEdit other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    QTimer ticking;
    int ticks = 0;
    QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start(5);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    QThread* workThread = nullptr;
    bool shown = false, disabled = false, busyCursor = false, timersRan = false;
    QString typedThere, typedElsewhere;
    QTimer::singleShot(0, [&] {
        shown = dialog.isVisible();
        disabled = !field->isEnabled() && !button->isEnabled();
        busyCursor = QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        const int before = ticks;
        timersRan = QTest::qWaitFor([&] { return ticks >= before + 3; }, 2000);
        QTest::keyClicks(field, QStringLiteral("abc"));
        QTest::keyClicks(&other, QStringLiteral("abc"));
        typedThere = field->text();
        typedElsewhere = other.text();
        release.set_value();
    });
    bool worked = false;
    RunWhileBusy(&dialog, [&] {
        workThread = QThread::currentThread();
        released.wait();
        worked = true;
    });

    EXPECT_TRUE(worked);
    EXPECT_NE(workThread, QThread::currentThread()) << "the work ran on the GUI thread";
    EXPECT_TRUE(shown);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(timersRan) << "the timers stood still";
    EXPECT_EQ(typedThere, QString());
    EXPECT_EQ(typedElsewhere, QString()) << "a key reached another window";

    // Afterwards: enabled, the cursor and the keyboard as before.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::keyClicks(&other, QStringLiteral("xy"));
    EXPECT_EQ(other.text(), QStringLiteral("xy"));
}

TEST_F(BusyTest, WhatTheWorkThrowsReachesTheCallerWithTheWindowRestored) {
    // Work that ends before the local loop has begun as well as work that ends later.
    for (int workMs : {0, 50}) {
        SCOPED_TRACE(workMs);
        try {
            RunWhileBusy(&dialog, [workMs] {
                QThread::msleep(static_cast<unsigned long>(workMs));
                throw std::runtime_error("derivation failed");
            });
            ADD_FAILURE() << "nothing was thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "derivation failed");
        }
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// The idle limit may end the session while the work runs: the window closes at once, and the
// call still returns only once the work has ended, for its caller to see the session ended.
TEST_F(BusyTest, TheSessionEndingMeanwhileClosesTheWindowAndTheWorkStillEnds) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool closedMeanwhile = false;
    QTimer::singleShot(0, [&] {
        EndSession();
        closedMeanwhile = !dialog.isVisible();
        release.set_value();
    });
    bool worked = false;
    RunWhileBusy(&dialog, [&] {
        released.wait();
        worked = true;
    });
    EXPECT_TRUE(worked);
    EXPECT_TRUE(closedMeanwhile);
    EXPECT_TRUE(SessionEnded());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Ending().Reset();
}

TEST_F(BusyTest, AWindowThatWasDisabledStaysDisabled) {
    dialog.setEnabled(false);
    RunWhileBusy(&dialog, [] {});
    EXPECT_FALSE(dialog.isEnabled());
}

} // namespace
