// Endings: the idle limit reached in every window state after start-up ends the open windows,
// and no handler goes on into a write, a success message or a new dialog; the process ends at
// once (no password to keep) or the key pad closes the ordinary way. The rule itself has a table
// of its own (session_ending_test.cpp).
#include "TestSupport.h"

#include "Ending.h"
#include "KeyListStore.h"
#include "ProgramWindows.h"
#include "SessionState.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "ValueCipher.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <map>

namespace {

// Name and password of the list that every case opens; a list with a password is stored and
// entered under this pair.
const char* const kList = "Рабочий";
const char* const kPassword = "Пароль-1";
const char* const kNewPassword = "NEWPW";
// Keys a list with a password starts with; storedUnder(password, true) checks that exactly these
// survived the ending.
const std::map<int, const char*> kKeys = {{1, "первый"}, {2, "второй"}, {40, "последний"}};
// Text of the success box; any box with this text must belong to a case whose new password really
// reached the store.
const QString kSuccess = QStringLiteral("Пароль успешно установлен");

// Process CPU time in seconds, e.g. tv_sec 2 and tv_nsec 500000000 give 2.5; comparing it before
// and after the limit tells whether a handler kept working.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Public: the table's cases drive the fixture.
class EndingsTest : public KeyPadWidgetTest {
public:
    // Form1 must point at the fixture's form before CreateProgramWindows. Ten idle minutes leave
    // 600 seconds, so the countdown cannot end by itself during a case. The box hook reaches the
    // limit only when idleOnBox is non-empty and a shown box starts with it.
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        Form1 = form.get();
        CreateProgramWindows(form.get());
        boxes.clear();
        idleOnBox.clear();
        limitReached = endedAtOnce = false;
        SessionState.IdleMinutes = 10;
        SessionState.IdleSecondsLeft = 600;
        onBox = [this](const ShownBox& box) {
            if (!idleOnBox.isEmpty() && box.text.startsWith(idleOnBox))
                ReachIdleLimit();
        };
    }
    // Undoes SetUp in reverse: the other windows go before Form1 is cleared and the base fixture
    // tears the form down.
    void TearDown() override {
        DestroyProgramWindows();
        Form1 = nullptr;
        KeyPadWidgetTest::TearDown();
    }

    // With a password, the list is stored with kKeys and the session entered; without one, only an
    // empty list exists. The form is then shown for real, Timer2 is stopped and Timer3 is started,
    // since the idle limit is driven through Timer3Timer.
    void OpenList(bool withPassword) {
        if (withPassword) {
            storeList(kList, kPassword, kKeys);
            enterSession(kList, kPassword, kKeys);
        } else {
            // Only the session's list name and first page are set, leaving the session without a
            // password.
            store().ReadList(Cp(kList)); // start-up makes the new list, empty
            SessionState.ListName = Cp(kList);
            SessionState.FirstNumber = 1;
            SessionState.PageIndex = 1;
        }
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Timer2->stop();
        form->Timer3->start();
    }

    // The last second of the idle countdown passes now.
    void ReachIdleLimit() {
        // Flag, box count and CPU time are taken first, so the checks after the case measure only
        // what happened after the limit.
        limitReached = true;
        boxesAtLimit = boxes.size();
        cpuAtLimit = CpuSeconds();
        // With one second left, the single Timer3Timer call below is the one that reaches the
        // limit.
        SessionState.IdleSecondsLeft = 1;
        try {
            form->Timer3Timer();
        } catch (const ProcessEnded&) {
            // The process ending at once shows itself as ProcessEnded; the fixture records it
            // instead of letting it leave the test.
            endedAtOnce = true;
        }
    }
    // Empty when no box was shown, so a case that opened nothing compares against an empty
    // caption.
    QString firstBoxCaption() const { return boxes.empty() ? QString() : boxes[0].caption; }
    // A modal step that ignores the dialog and reaches the limit while it is open.
    ModalScript::Action IdleInDialog() {
        return [this](QWidget*) { ReachIdleLimit(); };
    }

    // Lets the event loop run what the ending left for it.
    void Drain() {
        // About twenty event-loop rounds with a 5 ms wait each; an ending left queued may throw
        // ProcessEnded only here, which counts the same as throwing at the limit.
        try {
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
                QTest::qWait(5);
            }
        } catch (const ProcessEnded&) {
            endedAtOnce = true;
        }
    }

    ::testing::AssertionResult storedUnder(const char* password, bool withKeys) {
        // withKeys picks between kKeys and an empty key map for the same list name.
        return WidgetTest::storedUnder(kList, password,
                                       withKeys ? kKeys : std::map<int, const char*>{});
    }

    // Prefix of the box text at which the limit is reached; empty means no box reaches it.
    QString idleOnBox;
    bool limitReached = false;
    bool endedAtOnce = false;
    std::size_t boxesAtLimit = 0;
    double cpuAtLimit = 0;
};

// A click on OK with the field empty: the dialog's own error box.
void PressOkOnEmpty(QWidget* modal) {
    // Acts only when the modal is a TForm2; otherwise the step does nothing.
    if (auto* dialog = Expect<TForm2>(modal)) {
        dialog->Edit1->clear();
        dialog->Button1->click();
    }
}

TEST_F(EndingsTest, IdleLimitInEveryWindowState) {
    // EndsAtOnce means ProcessEnded was thrown; KeyPadCloses means the key pad is hidden
    // afterwards instead.
    enum class Outcome { EndsAtOnce, KeyPadCloses };
    // What the reopened store must hold once the case is over.
    enum class Stored { Nothing, OldPassword, NewPassword };
    struct Case {
        const char* state;
        bool listHasPassword;
        std::function<void(EndingsTest&)> run;
        Outcome outcome;
        Stored stored;
    };
    // Builds a run that scripts the dialogs, clicks N4 and expects every scripted step to have
    // been used; with the default empty box the limit comes only from a scripted idle step.
    auto assign = [](std::vector<ModalScript::Action> steps, const char* box = "") {
        return [steps, box](EndingsTest& t) {
            t.idleOnBox = QString::fromUtf8(box);
            ModalScript script(steps);
            t.form->N4Click();
            EXPECT_EQ(script.Left(), 0u);
        };
    };
    // Each case needs the current fixture for its idle step, so cases are factories taking the
    // fixture.
    auto idle = [](EndingsTest& t) { return t.IdleInDialog(); };
    // Built per case, since the idle action needs the fixture.
    const std::vector<std::function<Case(EndingsTest&)>> cases = {
        [&](EndingsTest&) -> Case {
            // AssignOnShow makes FormShow open the new-password dialog itself, where the limit is
            // reached.
            return {"first password at the first show: new password dialog", false,
                    [&](EndingsTest& f) {
                        SessionState.AssignOnShow = true;
                        ModalScript script({idle(f)});
                        f.form->FormShow();
                    },
                    Outcome::EndsAtOnce, Stored::Nothing};
        },
        [&](EndingsTest& t) -> Case {
            // The new password is typed once, and the limit comes in the confirmation dialog, so
            // nothing is written.
            return {"first password: confirmation dialog", false,
                    assign({TypePassword(kNewPassword), idle(t)}), Outcome::EndsAtOnce,
                    Stored::Nothing};
        },
        [&](EndingsTest&) -> Case {
            // The confirmation differs, and the limit is reached as the mismatch box shows.
            return {"first password: mismatch box", false,
                    assign({TypePassword(kNewPassword), TypePassword("OTHER")},
                           "Новый пароль не совпадает"),
                    Outcome::EndsAtOnce, Stored::Nothing};
        },
        [&](EndingsTest&) -> Case {
            return {"first password: empty-field box", false,
                    assign({PressOkOnEmpty}, "Поле должно быть заполнено!"), Outcome::EndsAtOnce,
                    Stored::Nothing};
        },
        [&](EndingsTest&) -> Case {
            // The write is done when this box shows; the success it reports is true.
            return {"first password: success box", false,
                    assign({TypePassword(kNewPassword), TypePassword(kNewPassword)},
                           "Пароль успешно установлен"),
                    Outcome::KeyPadCloses, Stored::NewPassword};
        },
        [&](EndingsTest&) -> Case {
            // The caption of the first box proves that "Выход" began a password assignment before
            // the limit.
            return {"\"Выход\" without a password: the close query's assignment", false,
                    [&](EndingsTest& f) {
                        ModalScript script({idle(f)});
                        f.form->N1Click();
                        EXPECT_EQ(f.firstBoxCaption(), QStringLiteral("Контроль доступа"));
                    },
                    Outcome::EndsAtOnce, Stored::Nothing};
        },
        [&](EndingsTest&) -> Case {
            // The limit comes at the warning box that N5 shows for a list without a password.
            return {"edit mode switched on without a password: warning box", false,
                    [](EndingsTest& f) {
                        f.idleOnBox = QStringLiteral("ВНИМАНИЕ!!!");
                        f.form->N5Click();
                    },
                    Outcome::EndsAtOnce, Stored::Nothing};
        },
        [&](EndingsTest& t) -> Case {
            // With a password, N4 opens the current-password dialog; an ending there keeps the old
            // password and keys.
            return {"change: current password dialog", true, assign({idle(t)}),
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            return {"change: current password accepted box", true,
                    assign({TypePassword(kPassword)}, "Действующий пароль принят"),
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            return {"change: current password refused box", true,
                    assign({TypePassword("wrong")}, "Действующий пароль не принят"),
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest& t) -> Case {
            return {"change: new password dialog", true, assign({TypePassword(kPassword), idle(t)}),
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest& t) -> Case {
            return {"change: confirmation dialog", true,
                    assign({TypePassword(kPassword), TypePassword(kNewPassword), idle(t)}),
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            return {
                "change: mismatch box", true,
                assign({TypePassword(kPassword), TypePassword(kNewPassword), TypePassword("OTHER")},
                       "Новый пароль не совпадает"),
                Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            return {"change: empty-field box of the confirmation", true,
                    assign({TypePassword(kPassword), TypePassword(kNewPassword), PressOkOnEmpty},
                           "Поле должно быть заполнено!"),
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            return {"change: success box", true,
                    assign({TypePassword(kPassword), TypePassword(kNewPassword),
                            TypePassword(kNewPassword)},
                           "Пароль успешно установлен"),
                    Outcome::KeyPadCloses, Stored::NewPassword};
        },
        [&](EndingsTest&) -> Case {
            // Edit mode is set directly so that the reminder box of N5 does not appear; the limit
            // comes at the question for key 2, and key 2 must keep its old value.
            return {"edit mode: store-the-key question (answered Yes meanwhile)", true,
                    [](EndingsTest& f) {
                        f.form->N5->setChecked(true);
                        f.form->Edit1->setReadOnly(false);
                        f.form->Edit1->setText(QStringLiteral("новый второй"));
                        f.idleOnBox = QStringLiteral("Изменить значение");
                        f.form->SpeedButtonClick(2);
                    },
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            // The limit comes at the deletion question; the list and its keys must still be
            // stored.
            return {"deletion question (answered Yes meanwhile)", true,
                    [](EndingsTest& f) {
                        f.idleOnBox = QStringLiteral("ВНИМАНИЕ!!!\rУдаляется");
                        f.form->N6Click();
                    },
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            // N2 opens the About window; it must be hidden once the limit is reached inside it.
            return {"About window", true,
                    [&](EndingsTest& f) {
                        ModalScript script({idle(f)});
                        f.form->N2Click();
                        EXPECT_FALSE(Form3->isVisible());
                    },
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            return {"list view with its drop-down open", true,
                    [](EndingsTest& f) {
                        // The list view is opened, and the label and field are cleared so that any
                        // key revealed by the drop-down would show.
                        f.form->N13Click();
                        f.form->Label2->clear();
                        f.form->Edit1->clear();
                        f.form->ComboBox1->setCurrentIndex(1);
                        f.form->ComboBox1->showPopup();
                        ASSERT_TRUE(f.form->ComboBox1->view()->isVisible());
                        f.ReachIdleLimit();
                        EXPECT_FALSE(f.form->ComboBox1->view()->isVisible());
                        // Closed for the ending, the drop-down revealed no key.
                        EXPECT_TRUE(f.form->Edit1->text().isEmpty());
                        EXPECT_TRUE(f.form->Label2->text().isEmpty());
                    },
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
        [&](EndingsTest&) -> Case {
            return {"popup menu open", true,
                    [](EndingsTest& f) {
                        // The menu must really be exposed before the limit, so that closing it is
                        // tested.
                        f.form->PopupMenu1->popup(f.form->mapToGlobal(QPoint(40, 40)));
                        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form->PopupMenu1));
                        f.ReachIdleLimit();
                        EXPECT_FALSE(f.form->PopupMenu1->isVisible());
                    },
                    Outcome::KeyPadCloses, Stored::OldPassword};
        },
    };

    // SetUp already ran for the first case; every later case gets a fresh fixture and form.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (i > 0) {
            TearDown();
            SetUp();
        }
        // Built after the reset, so the case's steps act on the fixture as it is now.
        const Case c = cases[i](*this);
        SCOPED_TRACE(c.state);
        OpenList(c.listHasPassword);
        c.run(*this);
        Drain();

        // Without this, a case whose trigger never fired would pass every check below.
        ASSERT_TRUE(limitReached) << "the state was never reached";
        EXPECT_TRUE(SessionEnded());
        // Ending at once and closing the key pad are exclusive; the flag must match the outcome
        // exactly.
        EXPECT_EQ(endedAtOnce, c.outcome == Outcome::EndsAtOnce);
        // (A process that ended at once leaves its windows to the test.)
        if (c.outcome == Outcome::KeyPadCloses) {
            EXPECT_FALSE(form->isVisible()) << "the key pad is still shown";
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isModal() && window->isVisible())
                << "still open: " << window->windowTitle().toStdString();
        // Nothing is shown after the limit, a success least of all.
        EXPECT_EQ(boxes.size(), boxesAtLimit) << boxes.back().text.toStdString();
        // A success box is allowed only where the case expects the new password to be stored.
        for (const ShownBox& box : boxes) {
            if (box.text == kSuccess) {
                EXPECT_EQ(c.stored, Stored::NewPassword);
            }
        }
        // No handler went on spinning or working after the limit.
        EXPECT_LT(CpuSeconds() - cpuAtLimit, 1.0);

        // Reading again after reopening checks what reached the store, not what the session held.
        reopenStore();
        switch (c.stored) {
        // The list must stay without a password, and every key from 1 to KeyCount must be empty.
        case Stored::Nothing: {
            const StoredList stored = store().ReadList(Cp(kList));
            EXPECT_TRUE(stored.Password.empty());
            for (int n = 1; n <= KeyCount; ++n)
                EXPECT_TRUE(stored.Keys[n].empty()) << "key " << n;
            break;
        }
        case Stored::OldPassword:
            EXPECT_TRUE(storedUnder(kPassword, true));
            break;
        case Stored::NewPassword:
            // The new password carries kKeys only when the list had them before.
            EXPECT_TRUE(storedUnder(kNewPassword, c.listHasPassword));
            break;
        }
    }
}

// A second assignment never starts inside a running one: a close asked for meanwhile (the
// window system's close) is refused without a question.
TEST_F(EndingsTest, CloseDuringAnAssignmentStartsNoSecondOne) {
    // Starts without a password, so N4 runs a first assignment.
    OpenList(false);
    // Starts true so that a close call that never ran fails the check below.
    bool closed = true;
    // The close is asked for inside the first dialog; it must be refused with no box, and the
    // assignment then goes on.
    ModalScript script({[&](QWidget* modal) {
                            closed = form->close();
                            EXPECT_TRUE(boxes.empty());
                            TypePassword(kNewPassword)(modal);
                        },
                        TypePassword(kNewPassword)});
    form->N4Click();
    EXPECT_FALSE(closed);
    // The only box is the success of the single assignment.
    EXPECT_EQ(boxTexts(), QStringList{kSuccess});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(storedUnder(kNewPassword, false));
}

// The key pad's close ends whatever is still open with it, and the program with it.
TEST_F(EndingsTest, KeyPadClosingEndsTheWindowsLeftOpen) {
    // The About window is closed together with the key pad, and the program's end action runs
    // once.
    OpenList(true);
    // Counts calls of the key pad's closed action; one close must give exactly one.
    int quits = 0;
    SetKeyPadClosedAction([&] { ++quits; });
    ModalScript script({[&](QWidget*) { EXPECT_TRUE(form->close()); }});
    form->N2Click();
    // Cleared before the checks so that later tests do not increment this local counter.
    SetKeyPadClosedAction(nullptr);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_TRUE(SessionEnded());
    // No modal window opens any more.
    EXPECT_EQ(RunModal(*Form2), QDialog::Rejected);
}

} // namespace
