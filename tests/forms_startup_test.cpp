// Start-up of the key pad: the list picker, the lock stamp, the password check and the four ways
// start-up can end; then the first show, which asks a new list for its password.
#include "TestSupport.h"

#include "KeyListStore.h"
#include "Moment.h"
#include "Password.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "Unit5.h"
#include "ValueCipher.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <map>

namespace {

const char* const kList = "Рабочий";
const char* const kPassword = "Пароль-1";
// Moments are counted in days, so one minute is 1/1440 of a day; now + 5 * kMinute is the stamp
// whose notice first reads 0:05:00.
constexpr double kMinute = 1.0 / 1440.0;

// Expected box text when the picked list holds a key on the first page but has no password; the
// sentences are joined by \r, and the text is compared whole.
const QString kDamaged =
    QStringLiteral("Пароль доступа не опознан!\rРасшифровка нарушена, и данные "
                   "повреждены!\rВ меню программы выбрать \"Удалить все "
                   "данные\".");
// Expected warning for a list without a password, shown both for a new name and for a list whose
// keys lie only on later pages.
const QString kNoPassword = QStringLiteral(
    "ПО УМОЛЧАНИЮ ПАРОЛЬ ДОСТУПА НЕ НАЗНАЧЕН!\rДля работы программы и обеспечения безопасности "
    "установите пароль доступа!\rПри наличии значений сеансовых ключей и отсутствия пароля "
    "запуск программы будет НЕ ВОЗМОЖЕН!");

// Runs FormCreate and FormShow with each dialog answered by a ModalScript action and each message
// box recorded in boxes.
class StartUpTest : public KeyPadWidgetTest {
protected:
    // Some cases create Form2 for the first show; it is deleted and reset here so the next case
    // starts without one, and deleting it when null does nothing.
    void TearDown() override {
        delete Form2;
        Form2 = nullptr;
        KeyPadWidgetTest::TearDown();
    }

    // The list stored under kPassword with these keys, as the program writes it.
    void seedList(const std::map<int, const char*>& keys) { storeList(kList, kPassword, keys); }
    // Reads the stamp from the store, not from the session, so a case sees whether start-up
    // deleted it.
    std::string storedStamp() { return store().ReadList(Cp(kList)).LockStamp; }

    // Waits out the lock shown by the notice, checking on the way that the stamp is still stored.
    ModalScript::Action waitOutTheLock() {
        // Script action for the lock notice: it returns early when the modal is not a TForm5,
        // records the first countdown, then moves the test clock to the stored lock moment so that
        // the second tick finds the lock over and the button reads "Далее".
        return [this](QWidget* modal) {
            auto* notice = Expect<TForm5>(modal);
            if (!notice)
                return;
            EXPECT_EQ(notice->parentWidget(), form.get());
            // While the notice is open the stamp must still be stored; it goes only after the lock
            // is waited out.
            EXPECT_FALSE(storedStamp().empty());
            noticeShown = true;
            notice->Timer1Timer();
            firstCountdown = notice->Label1->text();
            now = ParseMoment(SessionState.LockStamp).value();
            notice->Timer1Timer();
            EXPECT_EQ(notice->Button1->text(), QStringLiteral("Далее"));
            notice->Button1->click();
        };
    }

    // Set by waitOutTheLock; a case that loops resets noticeShown itself.
    bool noticeShown = false;
    QString firstCountdown;
};

TEST_F(StartUpTest, AVerifiedPasswordOpensTheListInPlainText) {
    seedList({{3, "три"}, {25, "двадцать пять"}});
    store().ReadList(Cp("Другой"));
    // The picker checks that it is parented to the key pad and that the idle count already stands
    // at 600 seconds, then picks kList; the second dialog takes the password.
    ModalScript script({[this](QWidget* modal) {
                            EXPECT_EQ(modal->parentWidget(), form.get());
                            // The timers run from the creation on; the idle limit is set already.
                            EXPECT_EQ(SessionState.IdleSecondsLeft, 600);
                            PickList(kList)(modal);
                        },
                        TypePassword(kPassword)});
    form->FormCreate();
    // Left() of zero means every scripted dialog came up and was answered.
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_TRUE(boxes.empty());

    const auto& S = SessionState;
    EXPECT_EQ(S.ListName, Cp(kList));
    EXPECT_EQ(S.Password, Cp(kPassword));
    EXPECT_EQ(S.CipherParams, DerivedCipherParams(Cp(kPassword)));
    // Only slots 3 and 25 hold keys; every other slot up to KeyCount must read back empty, so no
    // key lands in a neighbouring slot.
    for (int n = 1; n <= KeyCount; ++n) {
        const std::string expected = n == 3 ? Cp("три") : n == 25 ? Cp("двадцать пять") : "";
        EXPECT_EQ(S.Keys[n], expected) << "key " << n;
    }
    EXPECT_EQ(S.AttemptsLeft, 3);
    EXPECT_FALSE(S.AssignOnShow);
    EXPECT_EQ(S.FirstNumber, 1);
    EXPECT_EQ(S.PageIndex, 1);
    EXPECT_EQ(S.IdleMinutes, 10);
    // The title text starts as the name with trailing spaces, the text the running title turns in
    // the window test.
    EXPECT_EQ(S.TitleText, Cp("Звельта       "));
    EXPECT_EQ(Platform::ApplicationTitle(), QStringLiteral("Звельта       "));
    EXPECT_EQ(form->Edit1->text(), QString());
    EXPECT_FALSE(form->Timer1->isActive());

    // The window menu holds exactly a separator and the about item, whose data value is checked as
    // 100.
    const QList<QAction*> windowMenu = form->WindowMenu->actions();
    ASSERT_EQ(windowMenu.size(), 2);
    EXPECT_TRUE(windowMenu[0]->isSeparator());
    EXPECT_EQ(windowMenu[1]->text(), QStringLiteral("&О программе"));
    EXPECT_EQ(windowMenu[1]->data().toInt(), 100);
}

TEST_F(StartUpTest, ANewListStartsWithoutPasswordAndGetsOneAtTheFirstShow) {
    store().ReadList(Cp("Старый"));
    {
        ModalScript script({PickList("Новый")});
        form->FormCreate();
        EXPECT_EQ(script.Left(), 0u);
    }
    // The only box is the no-password warning, with the access-check caption and a warning icon.
    ASSERT_EQ(boxTexts(), QStringList{kNoPassword});
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Проверка доступа"));
    EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Warning);

    const auto& S = SessionState;
    EXPECT_EQ(S.ListName, Cp("Новый"));
    EXPECT_TRUE(S.AssignOnShow);
    EXPECT_TRUE(S.Password.empty());
    // No password, so the cipher parameters stay at their defaults.
    EXPECT_EQ(S.CipherParams, TCipherParams{});
    EXPECT_EQ(form->Edit1->text(), QString());
    // The name is a list from now on: the next start offers it.
    const auto names = store().ListNames();
    EXPECT_NE(std::find(names.begin(), names.end(), Cp("Новый")), names.end());

    // The first show runs the assignment before anything else.
    Form2 = new TForm2;
    // Boxes are cleared so the checks below count only what the first show does; N7 is unchecked
    // first so that the show is seen to turn masking on.
    boxes.clear();
    form->N7->setChecked(false);
    {
        // The password is typed twice: once as entered and once as its repetition.
        ModalScript assignment({TypePassword("Пароль"), TypePassword("Пароль")});
        form->FormShow();
        EXPECT_EQ(assignment.Left(), 0u);
    }
    EXPECT_FALSE(S.AssignOnShow);
    EXPECT_EQ(S.Password, Cp("Пароль"));
    // The stored list now opens under the new password.
    EXPECT_TRUE(PeekStoredList(store(), Cp("Новый"), Cp("Пароль")).has_value());
    EXPECT_TRUE(form->N7->isChecked());
    EXPECT_EQ(form->Edit1->echoMode(), QLineEdit::Password);
}

TEST_F(StartUpTest, KeysOnTheFirstPageWithoutAPasswordStopTheStartUp) {
    // Slots 1, 3 and 10 all lie on the first page, which holds keys 1 to 10.
    for (const int slot : {1, 3, 10}) {
        SCOPED_TRACE(slot);
        boxes.clear();
        // Each pass deletes the list and writes one key in raw form, with a lock stamp a minute
        // ahead, then builds a new key pad.
        store().DeleteList(Cp(kList));
        store().WriteKey(Cp(kList), slot, "stored form");
        store().WriteLockStamp(Cp(kList), FormatMoment(now + kMinute, '.'));
        newKeyPad();
        // Only the picker is scripted: no notice and no password dialog comes, although the stamp
        // is a minute ahead.
        ModalScript script({PickList(kList)});
        form->FormCreate();
        EXPECT_EQ(script.Left(), 0u);
        ASSERT_EQ(boxTexts(), QStringList{kDamaged});
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Проверка доступа"));
        EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);

        const auto& S = SessionState;
        // The key stays as written and the session gets neither a password nor cipher parameters.
        EXPECT_EQ(S.Keys[slot], "stored form");
        EXPECT_TRUE(S.Password.empty());
        EXPECT_EQ(S.CipherParams, TCipherParams{});
        EXPECT_FALSE(S.AssignOnShow);
        EXPECT_EQ(S.AttemptsLeft, 3);
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("88888"));
        EXPECT_FALSE(storedStamp().empty()); // neither compared nor deleted
    }
}

// Keys on later pages alone: the list counts as one without a password. Its keys stay as stored
// until the first show assigns the password, which enciphers them under it.
TEST_F(StartUpTest, KeysOnlyOnLaterPagesWithoutAPasswordGetTheFirstPassword) {
    // Slots 11, 25 and 40 lie on later pages only.
    for (const int slot : {11, 25, 40}) {
        SCOPED_TRACE(slot);
        ResetSessionState(); // each case a new run: no cipher values before the password
        boxes.clear();
        store().DeleteList(Cp(kList));
        store().WriteKey(Cp(kList), slot, Cp("двадцать пять"));
        newKeyPad();
        {
            ModalScript script({PickList(kList)});
            form->FormCreate();
            EXPECT_EQ(script.Left(), 0u);
        }
        ASSERT_EQ(boxTexts(), QStringList{kNoPassword});
        EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Warning);
        const auto& S = SessionState;
        EXPECT_TRUE(S.AssignOnShow);
        EXPECT_EQ(S.Keys[slot], Cp("двадцать пять"));
        EXPECT_EQ(form->Edit1->text(), QString());

        // Form2 is made and deleted inside each pass because FormShow needs it and the loop runs
        // three times.
        Form2 = new TForm2;
        {
            ModalScript assignment({TypePassword("Пароль"), TypePassword("Пароль")});
            form->FormShow();
            EXPECT_EQ(assignment.Left(), 0u);
        }
        delete Form2;
        Form2 = nullptr;
        EXPECT_FALSE(S.AssignOnShow);
        EXPECT_EQ(S.Keys[slot], Cp("двадцать пять"));
        // After the assignment the stored list holds the key enciphered under the new password.
        EXPECT_TRUE(storedUnder(kList, "Пароль", {{slot, "двадцать пять"}}));
    }
}

TEST_F(StartUpTest, ThirdWrongPasswordEndsTheStartUpWithTheListLocked) {
    seedList({});
    // Each of the three wrong passwords brings a box; after the third, FormCreate throws
    // ProcessEnded.
    ModalScript script({PickList(kList), TypePassword("a"), TypePassword("b"), TypePassword("c")});
    EXPECT_THROW(form->FormCreate(), ProcessEnded);
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(boxes.size(), 3u);
    // The stamp written is the current moment plus the lock duration in days, compared within 1e-9
    // of a day.
    EXPECT_NEAR(ParseMoment(storedStamp()).value(), now + LockDurationDays, 1e-9);
}

TEST_F(StartUpTest, TheLockStampDecidesOnTheNoticeAndIsDeletedEitherWay) {
    const struct {
        const char* name;
        std::string stamp;
        bool notice;
        QString countdown = {}; // what the notice first shows, when it is shown
    } cases[] = {
        {"in the past", FormatMoment(now - kMinute, '.'), false},
        {"in the future", FormatMoment(now + 5 * kMinute, '.'), true,
         QStringLiteral("заблокирован на: 0:05:00")},
        {"written with a comma, in the future", FormatMoment(now + 5 * kMinute, ','), true},
        {"written with a comma, in the past", FormatMoment(now - kMinute, ','), false},
        {"unreadable", "12:30", false},
        // A stamp further ahead than a lock runs, which only a writer of the file makes, holds
        // the list ten minutes, not to the end of the calendar.
        {"the last day a moment can be shown", "2958465.99", true,
         QStringLiteral("заблокирован на: 0:10:00")},
        {"1e300", "1e300", true, QStringLiteral("заблокирован на: 0:10:00")},
    };
    // Each case restores now at its end, as waitOutTheLock moves it forward to the lock moment.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double startedAt = now;
        noticeShown = false;
        seedList({{1, "один"}});
        store().WriteLockStamp(Cp(kList), c.stamp);
        // Attempts are set to zero so that each case shows start-up granting three fresh ones.
        SessionState.AttemptsLeft = 0;
        newKeyPad();
        // The notice step goes between picker and password only where the stamp should raise it.
        std::vector<ModalScript::Action> steps{PickList(kList)};
        if (c.notice)
            steps.push_back(waitOutTheLock());
        steps.push_back(TypePassword(kPassword));
        ModalScript script(std::move(steps));
        form->FormCreate();
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_EQ(noticeShown, c.notice);
        // An empty countdown leaves the first text unchecked, as in the future stamp written with
        // a comma.
        if (!c.countdown.isEmpty()) {
            EXPECT_EQ(firstCountdown, c.countdown);
        }
        EXPECT_TRUE(boxes.empty());
        // Whatever the stamp, past, future, comma-written or unreadable, start-up deletes it.
        EXPECT_TRUE(storedStamp().empty());
        EXPECT_EQ(SessionState.AttemptsLeft, 3); // three fresh attempts
        EXPECT_EQ(SessionState.Keys[1], Cp("один"));
        now = startedAt;
    }
}

TEST_F(StartUpTest, AStoreFailureDuringStartUpIsReportedAndEndsTheRun) {
    seedList({{1, "один"}});
    store().WriteLockStamp(Cp(kList), FormatMoment(now - kMinute, '.'));
    // With store changes refused, the run ends before any password dialog, as the script holds
    // only the picker.
    refuseStoreChanges();
    ModalScript script({PickList(kList)});
    int status = -1;
    try {
        form->FormCreate();
    } catch (const ProcessEnded& end) {
        status = end.status;
    }
    EXPECT_EQ(status, 1); // a failed run
    EXPECT_EQ(script.Left(), 0u);
    ASSERT_EQ(boxes.size(), 1u);
    // The box joins the failure message and the store error text with \r, under the program
    // caption.
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Failed to set data for 'Key1'\rОшибка хранилища (disk full)."));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Звельта"));
    // Key 1 does not hold the plain value, so nothing was deciphered before the run ended.
    EXPECT_TRUE(SessionState.Keys[1] != Cp("один")); // nothing was deciphered
}

} // namespace
