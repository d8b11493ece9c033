// Access control: the password dialog, the three attempts at start-up with the lockout, the
// password assignment and change, and the close query that insists on a password.
#include "TestSupport.h"

#include <gmock/gmock.h>

#include "Cp1251.h"
#include "Ending.h"
#include "KeyListStore.h"
#include "Moment.h"
#include "Password.h"
#include "SessionState.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ValueCipher.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <future>
#include <map>
#include <ostream>
#include <sqlite3.h>
#include <vector>

namespace {

const char* const kList = "Рабочий";
const char* const kPassword = "Пароль-1";
const std::map<int, const char*> kKeys = {{1, "первый"}, {7, "ключ семь"}, {40, "последний"}};

const QString kAccessCaption = QStringLiteral("Проверка доступа");
const QString kSetCaption = QStringLiteral("Установка пароля");
const QString kWrongTwoLeft =
    QStringLiteral("Пароль неверен! Доступ запрещен!\rОсталось две попытки.");
const QString kWrongOneLeft =
    QStringLiteral("Пароль неверен! Доступ запрещен!\rОсталось одна попытка.");
const QString kFillIn = QStringLiteral("Поле должно быть заполнено!");

class AccessTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        Form2 = new TForm2;
        SessionState.ListName = Cp(kList);
        SessionState.AttemptsLeft = 3;
    }
    void TearDown() override {
        delete Form2;
        Form2 = nullptr;
        KeyPadWidgetTest::TearDown();
    }

    // The list stored under `password` with kKeys, as the program writes it.
    void seedList(const char* password) { storeList(kList, password, kKeys); }
    // The session as a successful start-up leaves it on that list.
    void openSession(const char* password) {
        seedList(password);
        enterSession(kList, password, kKeys);
    }

    // True when the stored list opens with `password` and holds exactly kKeys.
    ::testing::AssertionResult storedUnder(const char* password) {
        return WidgetTest::storedUnder(kList, password, kKeys);
    }
};

// --- the password dialog ---

TEST_F(AccessTest, PasswordDialogTakesOnlyEntriesItCanKeepWhole) {
    const struct {
        QString typed;
        QString refusal; // empty: accepted
    } cases[] = {
        {QString(), kFillIn},
        {QString(255, QChar(u'я')), {}},
        {QString(256, QChar(u'я')), QStringLiteral("Пароль длиннее 255 знаков.")},
        {QStringLiteral("ключ☃"),
         QStringLiteral("Пароль содержит знаки, которые программа не может сохранить.\r"
                        "Используйте русские или латинские буквы, цифры и знаки.")},
        {QStringLiteral(" Пароль с пробелами "), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.left(20).toStdString());
        boxes.clear();
        SessionState.EnteredText = "before";
        TForm2 dialog(form.get());
        dialog.show();
        EXPECT_EQ(dialog.Edit1->text(), QString());
        EXPECT_EQ(dialog.focusWidget(), dialog.Edit1);
        dialog.Edit1->setText(c.typed);
        EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
        QTest::keyClick(dialog.Edit1, Qt::Key_Return); // Enter in the field presses OK
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(dialog.isHidden());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(QString::fromUtf8(cp1251::ToUtf8(SessionState.EnteredText)), c.typed);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.refusal);
            EXPECT_EQ(boxes[0].caption, kSetCaption);
            EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.focusWidget(), dialog.Edit1);
            if (!c.typed.isEmpty()) {
                EXPECT_EQ(SessionState.EnteredText, "before");
            }
        }
    }
}

TEST_F(AccessTest, PasswordDialogIsLeftOnlyByItsButtons) {
    TForm2 dialog(form.get());
    dialog.show();
    QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    SessionState.AttemptsLeft = 2;
    EXPECT_THROW(dialog.Button2Click(), ProcessEnded);
    EXPECT_EQ(SessionState.AttemptsLeft, 2);
}

// Enter in the field and on "OK" gives the typed password; on a focused "Отмена" it does what
// "Отмена" does, under every caption the dialog is shown with, and is never an attempt.
TEST_F(AccessTest, EnterActsOnTheFocusedButtonOfThePasswordDialog) {
    struct Case {
        const char* focus;
        QWidget* (*widget)(TForm2&);
        bool ends;
    };
    const Case cases[] = {
        {"the field", [](TForm2& d) -> QWidget* { return d.Edit1; }, false},
        {"OK", [](TForm2& d) -> QWidget* { return d.Button1; }, false},
        {"Отмена", [](TForm2& d) -> QWidget* { return d.Button2; }, true},
    };
    for (const QString& caption :
         {QStringLiteral("Проверка доступа"), QStringLiteral("Ввод действующего пароля"),
          QStringLiteral("Ввод нового пароля"), QStringLiteral("Подтверждение пароля")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(caption.toStdString() + ", " + c.focus);
            SessionState.EnteredText.clear();
            SessionState.AttemptsLeft = 2;
            TForm2 dialog(form.get());
            dialog.setWindowTitle(caption);
            dialog.show();
            dialog.Edit1->setText(QStringLiteral("опечатка"));
            QWidget* target = c.widget(dialog);
            target->setFocus();
            bool ended = false;
            try {
                QTest::keyClick(target, Qt::Key_Return);
            } catch (const ProcessEnded& end) {
                ended = true;
                EXPECT_EQ(end.status, 0);
            }
            EXPECT_EQ(ended, c.ends);
            EXPECT_EQ(dialog.result() == QDialog::Accepted, !c.ends);
            EXPECT_EQ(SessionState.EnteredText, c.ends ? "" : Cp("опечатка"));
            EXPECT_EQ(SessionState.AttemptsLeft, 2);
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// --- the check at start-up ---

TEST_F(AccessTest, CheckAllowsTwoMistakesBeforeTheRightPassword) {
    const struct {
        const char* name;
        std::vector<const char*> entries;
        QStringList shown;
    } cases[] = {
        {"right at once", {kPassword}, {}},
        {"one wrong", {"Пароль-2", kPassword}, {kWrongTwoLeft}},
        {"two wrong", {"x", "y", kPassword}, {kWrongTwoLeft, kWrongOneLeft}},
        {"other letter case", {"пАРОЛЬ-1", kPassword}, {kWrongTwoLeft}},
        {"same characters in another order", {"Пароль1-", kPassword}, {kWrongTwoLeft}},
        {"empty entry costs nothing", {"", "", "x", kPassword}, {kFillIn, kFillIn, kWrongTwoLeft}},
    };
    // The permutation derives the very same cipher values; only the comparison tells it apart.
    ASSERT_EQ(DerivedCipherParams(Cp("Пароль1-")), DerivedCipherParams(Cp(kPassword)));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        seedList(kPassword);
        SessionState.AttemptsLeft = 3;
        SessionState.Password = "stored form, read again by the check";
        form->Label2->setText(QStringLiteral("7-"));
        std::vector<ModalScript::Action> actions;
        for (const char* entry : c.entries)
            actions.push_back([this, next = TypePassword(entry)](QWidget* modal) {
                // A fresh dialog of the key pad's own, with its own caption and both buttons.
                EXPECT_EQ(modal->parentWidget(), form.get());
                EXPECT_EQ(modal->windowTitle(), kAccessCaption);
                EXPECT_TRUE(dynamic_cast<TForm2*>(modal)->Button2->isVisible());
                next(modal);
            });
        ModalScript script(std::move(actions));
        form->OnPassword();
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_EQ(boxTexts(), c.shown);
        EXPECT_EQ(SessionState.AttemptsLeft, 3 - static_cast<int>(c.shown.count(kWrongTwoLeft) +
                                                                  c.shown.count(kWrongOneLeft)));
        EXPECT_EQ(SessionState.Password, Cp(kPassword));
        EXPECT_EQ(SessionState.CipherParams, DerivedCipherParams(Cp(kPassword)));
        EXPECT_EQ(form->Label2->text(), QString());
        EXPECT_TRUE(store().ReadList(Cp(kList)).LockStamp.empty());
    }
}

TEST_F(AccessTest, ThirdWrongPasswordLocksTheListForTenMinutesAndEnds) {
    seedList(kPassword);
    ModalScript script({TypePassword("a"), TypePassword("b"), TypePassword("c")});
    EXPECT_THROW(form->OnPassword(), ProcessEnded);
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(boxTexts(),
              (QStringList{kWrongTwoLeft, kWrongOneLeft,
                           QStringLiteral("Попытки ввода пароля исчерпаны!\rСписок ключей "
                                          "\"Рабочий\" заблокирован на 10 минут!")}));
    EXPECT_EQ(boxes.back().caption, kAccessCaption);
    EXPECT_EQ(boxes.back().icon, Platform::BoxIcon::Error);
    const std::string stamp = store().ReadList(Cp(kList)).LockStamp;
    EXPECT_EQ(stamp, FormatMoment(now + LockDurationDays, Platform::DecimalSeparator()));
    EXPECT_NEAR(ParseMoment(stamp).value() - now, 10.0 / 1440, 1e-8);
}

TEST_F(AccessTest, ALockThatCannotBeWrittenIsReportedAndTheRunStillEnds) {
    seedList(kPassword);
    refuseStoreChanges();
    ModalScript script({TypePassword("a"), TypePassword("b"), TypePassword("c")});
    EXPECT_THROW(form->OnPassword(), ProcessEnded);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text,
              QStringLiteral("Failed to set data for 'key1'\rОшибка хранилища (disk full)."));
    EXPECT_EQ(boxes[2].icon, Platform::BoxIcon::Error);
    EXPECT_TRUE(store().ReadList(Cp(kList)).LockStamp.empty());
}

// A list that does not open although the password is right (its record damaged, or a value of
// the earlier sealed form) is reported as damage naming the list, and the run ends: no attempt is
// counted, nothing is written, and no key reaches memory or the key pad.
TEST_F(AccessTest, ADamagedListIsReportedAndNoKeyIsShown) {
    const struct {
        const char* what;
        ListForm form;
        const char* damage;
        const char* value;
    } cases[] = {
        {"the record", ListForm::Record,
         "UPDATE list_values SET data = substr(data, 1, 120) || randomblob(1) || "
         "substr(data, 122) WHERE name = 'RECORD'",
         "record"},
        {"a key sealed on its own", ListForm::SealedValues,
         "UPDATE list_values SET data = randomblob(296) WHERE name = 'K7'", "k7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSessionState();
        SessionState.AttemptsLeft = 3;
        boxes.clear();
        store().DeleteList(Cp(kList));
        TKeySlots keys;
        keys[7] = Cp("ключ семь");
        WriteListInForm(store(), Cp(kList), Cp(kPassword), keys, c.form);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.damage, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        reopenStore();
        const StoredList before = store().ReadList(Cp(kList));
        ModalScript script({PickStoredList(QString::fromUtf8(kList)), TypePassword(kPassword)});
        try {
            form->FormCreate();
            ADD_FAILURE() << "the run went on";
        } catch (const ProcessEnded& ended) {
            EXPECT_EQ(ended.status, 1);
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("Список ключей \"Рабочий\" в хранилище \"") +
                      QString::fromStdString(storePath()) +
                      QStringLiteral("\" повреждён или подменён (значение '") + c.value +
                      QStringLiteral("').\rКлючи списка не показаны, ничего не записано, попытка "
                                     "ввода пароля не засчитана."));
        EXPECT_EQ(SessionState.AttemptsLeft, 3);
        EXPECT_TRUE(SessionState.Password.empty());
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_TRUE(SessionState.Keys[n].empty()) << "key " << n;
        const StoredList after = store().ReadList(Cp(kList));
        EXPECT_TRUE(after.Record == before.Record && after.Keys[7] == before.Keys[7] &&
                    after.LockStamp.empty());
    }
}

TEST_F(AccessTest, CancelAfterAWrongAttemptLeavesNoTraceInTheStore) {
    seedList(kPassword);
    const StoredList before = store().ReadList(Cp(kList));
    bool ended = false;
    ModalScript script({TypePassword("a"), [&](QWidget* modal) {
                            auto* dialog = dynamic_cast<TForm2*>(modal);
                            ASSERT_NE(dialog, nullptr);
                            const StoredList current = store().ReadList(Cp(kList));
                            EXPECT_EQ(current.Password, before.Password);
                            EXPECT_EQ(current.LockStamp, before.LockStamp);
                            try {
                                dialog->Button2Click();
                            } catch (const ProcessEnded&) {
                                ended = true;
                            }
                            // The process would be gone; let the check finish for the test.
                            dialog->Edit1->setText(QString::fromUtf8(kPassword));
                            dialog->Button1->click();
                        }});
    form->OnPassword();
    EXPECT_TRUE(ended);
}

// --- password assignment and change ---

TEST_F(AccessTest, FirstPasswordOfANewListEnciphersAllFortyValues) {
    store().ReadList(Cp(kList)); // a new list, as start-up makes it
    QStringList captions;
    bool cancelShown = false;
    ModalScript script({TypePassword("Пароль", &captions), [&](QWidget* modal) {
                            cancelShown = dynamic_cast<TForm2*>(modal)->Button2->isVisible();
                            TypePassword("Пароль", &captions)(modal);
                        }});
    form->Edit1->setText(QStringLiteral("88888"));
    form->N4Click();
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Ввод нового пароля"),
                                     QStringLiteral("Подтверждение пароля")}));
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(Form2->Button2->isHidden());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Пароль успешно установлен"));
    EXPECT_EQ(boxes[0].caption, kAccessCaption);
    EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Information);

    EXPECT_EQ(SessionState.Password, Cp("Пароль"));
    EXPECT_EQ(SessionState.CipherParams, DerivedCipherParams(Cp("Пароль")));
    EXPECT_EQ(form->Edit1->text(), QString());
    EXPECT_TRUE(WidgetTest::storedUnder(kList, "Пароль", {}));
    // The whole list is one record: a copy does not show which keys are set.
    const StoredList stored = store().ReadList(Cp(kList));
    EXPECT_FALSE(stored.Record.empty());
    EXPECT_TRUE(stored.Password.empty());
    for (int n = 1; n <= KeyCount; ++n) {
        EXPECT_TRUE(SessionState.Keys[n].empty());
        EXPECT_TRUE(stored.Keys[n].empty()) << "key " << n;
    }
}

TEST_F(AccessTest, ChangeReEnciphersEveryKeyUnderTheNewPassword) {
    openSession(kPassword);
    form->Edit1->setText(QStringLiteral("ключ семь"));
    QStringList captions;
    ModalScript script({TypePassword(kPassword, &captions), TypePassword("Новый", &captions),
                        TypePassword("Новый", &captions)});
    form->N4Click();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Ввод действующего пароля"),
                                     QStringLiteral("Ввод нового пароля"),
                                     QStringLiteral("Подтверждение пароля")}));
    EXPECT_EQ(boxTexts(),
              (QStringList{QStringLiteral("Действующий пароль принят.\r'OK' для смены пароля."),
                           QStringLiteral("Пароль успешно установлен")}));
    EXPECT_EQ(boxes[0].caption, kSetCaption);
    EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Information);

    EXPECT_TRUE(storedUnder("Новый"));
    EXPECT_FALSE(storedUnder(kPassword));
    EXPECT_EQ(SessionState.Password, Cp("Новый"));
    for (const auto& [number, key] : kKeys)
        EXPECT_EQ(SessionState.Keys[number], Cp(key));
    EXPECT_EQ(form->Edit1->text(), QString());
}

// The program-wide password dialog lives on hidden after each use: whichever way it closed,
// its field keeps nothing of what was typed.
TEST_F(AccessTest, TheHiddenPasswordDialogKeepsNoPassword) {
    openSession(kPassword);
    struct Case {
        const char* what;
        std::vector<ModalScript::Action> steps;
    };
    const Case cases[] = {
        {"a wrong current password", {TypePassword("чужой")}},
        {"a password change",
         {TypePassword(kPassword), TypePassword("Новый"), TypePassword("Новый")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModalScript script(c.steps);
        form->N4Click();
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_EQ(Form2->Edit1->text(), QString());
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Form2->Edit1);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->textInterface(), nullptr);
        EXPECT_EQ(field->textInterface()->characterCount(), 0);
    }
}

TEST_F(AccessTest, AWrongCurrentPasswordChangesNothingAndMayBeRetried) {
    openSession(kPassword);
    const StoredList before = store().ReadList(Cp(kList));
    for (const char* wrong : {"пароль-1", "Пароль-2"}) {
        SCOPED_TRACE(wrong);
        boxes.clear();
        ModalScript script({TypePassword(wrong)});
        form->N4Click();
        EXPECT_EQ(script.Left(), 0u);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Действующий пароль не принят!"));
        EXPECT_EQ(boxes[0].caption, kSetCaption);
        EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
        EXPECT_EQ(SessionState.Password, Cp(kPassword));
        EXPECT_EQ(SessionState.CipherParams, DerivedCipherParams(Cp(kPassword)));
        const StoredList after = store().ReadList(Cp(kList));
        EXPECT_EQ(after.Password, before.Password);
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_EQ(after.Keys[n], before.Keys[n]);
    }
}

TEST_F(AccessTest, AMismatchedConfirmationIsAskedAgainAlone) {
    openSession(kPassword);
    QStringList captions;
    ModalScript script({TypePassword(kPassword, &captions), TypePassword("Новый", &captions),
                        TypePassword("новый", &captions), // letter case counts
                        TypePassword("Новый", &captions)});
    form->N4Click();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Ввод действующего пароля"),
                                     QStringLiteral("Ввод нового пароля"),
                                     QStringLiteral("Подтверждение пароля"),
                                     QStringLiteral("Подтверждение пароля")}));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text, QStringLiteral("Новый пароль не совпадает с подтверждением!"));
    EXPECT_EQ(boxes[1].caption, kSetCaption);
    EXPECT_EQ(boxes[1].icon, Platform::BoxIcon::Error);
    EXPECT_TRUE(storedUnder("Новый"));
}

TEST_F(AccessTest, NothingIsWrittenBeforeTheConfirmationAndCancelEndsTheRun) {
    openSession(kPassword);
    bool ended = false;
    ModalScript script({TypePassword(kPassword), TypePassword("Новый"), [&](QWidget* modal) {
                            auto* dialog = dynamic_cast<TForm2*>(modal);
                            ASSERT_NE(dialog, nullptr);
                            EXPECT_TRUE(dialog->Button2->isVisible());
                            EXPECT_TRUE(storedUnder(kPassword));
                            try {
                                dialog->Button2Click();
                            } catch (const ProcessEnded&) {
                                ended = true;
                            }
                            // The process would be gone; let the change finish for the test.
                            TypePassword("Новый")(modal);
                        }});
    form->N4Click();
    EXPECT_TRUE(ended);
}

TEST_F(AccessTest, ASecondChangeInOneRunAsksForThePasswordOfTheFirst) {
    openSession(kPassword);
    {
        ModalScript script(
            {TypePassword(kPassword), TypePassword("Второй"), TypePassword("Второй")});
        form->N4Click();
    }
    boxes.clear();
    ModalScript script({TypePassword("Второй"), TypePassword("Третий"), TypePassword("Третий")});
    form->N4Click();
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(boxes.front().text,
              QStringLiteral("Действующий пароль принят.\r'OK' для смены пароля."));
    EXPECT_TRUE(storedUnder("Третий"));
}

TEST_F(AccessTest, AFailedWriteKeepsTheListUnderItsOldPasswordInMemoryToo) {
    openSession(kPassword);
    refuseStoreChanges();
    ModalScript script({TypePassword(kPassword), TypePassword("Новый"), TypePassword("Новый")});
    EXPECT_THROW(form->N4Click(), StoreError);
    EXPECT_TRUE(storedUnder(kPassword));
    EXPECT_EQ(SessionState.Password, Cp(kPassword));
    EXPECT_EQ(SessionState.CipherParams, DerivedCipherParams(Cp(kPassword)));
}

// --- another running copy on the same list ---

// What another copy does through its own store object: changes the list's password.
void OtherCopyChangesPassword(const std::string& path, const char* from, const char* to) {
    KeyListStore other(path);
    const auto opened = OpenStoredList(other, Cp(kList), Cp(from), {}, {});
    ASSERT_TRUE(opened.List);
    ChangeListPassword(other, Cp(kList), *opened.List, Cp(to), {});
}

// The password typed is checked against the list as it is when OK is pressed, and the keys
// come from that moment too: a copy that waited at its dialog while another copy changed the
// password opens the list with the new one, every key deciphered right into memory.
TEST_F(AccessTest, TheCheckReadsTheListWhenThePasswordIsConfirmed) {
    seedList(kPassword);
    SessionState.Keys = store().ReadList(Cp(kList)).Keys; // as read before the dialog
    ModalScript script({[this, next = TypePassword("Новый")](QWidget* modal) {
        OtherCopyChangesPassword(storePath(), kPassword, "Новый");
        next(modal);
    }});
    form->OnPassword();
    EXPECT_TRUE(boxes.empty()) << boxTexts().join(" | ").toStdString();
    EXPECT_EQ(SessionState.Password, Cp("Новый"));
    EXPECT_EQ(SessionState.AttemptsLeft, 3);
    for (int n = 1; n <= KeyCount; ++n) {
        const auto known = kKeys.find(n);
        EXPECT_EQ(SessionState.Keys[n], known == kKeys.end() ? "" : Cp(known->second))
            << "key " << n;
    }
}

// Another copy deletes the list while this one waits at its password dialog: the right
// password then meets no list. The run ends saying the list was deleted, with nothing made anew
// or stamped, whatever attempt it was.
TEST_F(AccessTest, AListDeletedWhileThePasswordIsAskedEndsTheRunCreatingNothing) {
    for (const int attemptsLeft : {3, 1}) {
        SCOPED_TRACE(attemptsLeft);
        boxes.clear();
        seedList(kPassword);
        SessionState.AttemptsLeft = attemptsLeft;
        ModalScript script({[this, next = TypePassword(kPassword)](QWidget* modal) {
            KeyListStore(storePath()).DeleteList(Cp(kList));
            next(modal);
        }});
        EXPECT_THROW(form->OnPassword(), ProcessEnded);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("Список ключей \"Рабочий\" удалён другой запущенной копией "
                                 "программы.\rПрограмма будет закрыта!"));
        EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
        EXPECT_TRUE(store().ListNames().empty());
    }
}

// A copy whose list another copy deleted closes without making it anew.
TEST_F(AccessTest, TheCloseOfACopyWhoseListWasDeletedMakesNoList) {
    openSession(kPassword);
    KeyListStore(storePath()).DeleteList(Cp(kList));
    form->FormClose();
    EXPECT_TRUE(store().ListNames().empty());
}

// A password change over a list whose password another copy changed meanwhile writes nothing,
// says why, and ends the run; the list stays under the other copy's password.
TEST_F(AccessTest, AChangeBehindAnotherCopysChangeIsRefusedAndEndsTheRun) {
    openSession(kPassword);
    OtherCopyChangesPassword(storePath(), kPassword, "Чужой");
    ModalScript script({TypePassword(kPassword), TypePassword("Новый"), TypePassword("Новый")});
    EXPECT_THROW(Guarded(form.get(), &TForm1::N4Click), ProcessEnded);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text,
              QStringLiteral("Список ключей \"Рабочий\" изменён другой запущенной копией "
                             "программы: его пароль уже не тот, с которым он был открыт.\r"
                             "Изменение не сохранено. Откройте список заново.\rПрограмма будет "
                             "закрыта!"));
    EXPECT_EQ(boxes.back().icon, Platform::BoxIcon::Error);
    EXPECT_TRUE(storedUnder("Чужой"));
}

// --- the close query ---

TEST_F(AccessTest, CloseQueryLetsAListWithAPasswordClose) {
    openSession(kPassword);
    bool canClose = true;
    form->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AccessTest, CloseQueryWithoutPasswordAsksForOneFirst) {
    store().ReadList(Cp(kList)); // a new list, as start-up makes it
    const QString warning = QStringLiteral(
        "ВНИМАНИЕ!!!\rДля последующего запуска программы необходимо установить пароль!");
    {
        // The item is usable: the assignment runs and the close goes on.
        ModalScript script({TypePassword("Пароль"), TypePassword("Пароль")});
        bool canClose = true;
        form->FormCloseQuery(canClose);
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_TRUE(canClose);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].text, warning);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Контроль доступа"));
        EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Warning);
        EXPECT_EQ(SessionState.Password, Cp("Пароль"));
    }
    {
        // The item is disabled (the list view was current): no dialog, and no close.
        boxes.clear();
        SessionState.Password.clear();
        form->N4->setEnabled(false);
        ModalScript script({});
        bool canClose = true;
        form->FormCloseQuery(canClose);
        EXPECT_FALSE(canClose);
        EXPECT_EQ(boxTexts(), QStringList{warning});
    }
}

// --- the dialog stays on screen while the key is derived ---

// What the program shows at the moment a key is being derived, looked at from the GUI thread
// while the derivation is held on its own thread (Platform::TestHooks().deriving).
struct WhileDeriving {
    QString dialog; // the caption of the password dialog on screen, empty when none is
    bool disabled = false;
    bool busyCursor = false;
    bool operator==(const WhileDeriving&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WhileDeriving& seen) {
    return out << "'" << seen.dialog.toStdString() << "'" << (seen.disabled ? " disabled" : "")
               << (seen.busyCursor ? " busy" : "");
}

class DerivingTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        // Held until the GUI thread has looked, and has done what the case does meanwhile.
        Platform::TestHooks().deriving = [this] {
            if (QThread::currentThread() == qApp->thread()) {
                seen.push_back({QStringLiteral("derived on the GUI thread")});
                return;
            }
            std::promise<void> looked;
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    auto* dialog = dynamic_cast<TForm2*>(QApplication::activeModalWidget());
                    const bool shown = dialog && dialog->isVisible();
                    seen.push_back(
                        {shown ? dialog->windowTitle() : QString(),
                         shown && !dialog->Edit1->isEnabled() && !dialog->Button1->isEnabled(),
                         QApplication::overrideCursor() &&
                             QApplication::overrideCursor()->shape() == Qt::WaitCursor});
                    if (meanwhile)
                        meanwhile();
                    looked.set_value();
                },
                Qt::QueuedConnection);
            looked.get_future().wait();
        };
    }

    std::vector<WhileDeriving> seen;
    std::function<void()> meanwhile;
};

// Every derivation a password dialog asks for (the check at start-up, the conversion of a list
// of 3.02 that it opens, the first password, a change) runs while that dialog is on screen,
// disabled under the busy cursor; afterwards the flow ends as it would have.
TEST_F(DerivingTest, ThePasswordDialogStaysShownAndDisabledWhileTheKeyIsDerived) {
    const WhileDeriving checking{kAccessCaption, true, true};
    const WhileDeriving confirming{QStringLiteral("Подтверждение пароля"), true, true};
    const struct {
        const char* name;
        std::function<void()> flow;
        std::vector<WhileDeriving> expected;
        const char* passwordAfter;
    } cases[] = {
        {"the check of a sealed list",
         [this] {
             seedList(kPassword);
             ModalScript script({TypePassword(kPassword)});
             form->OnPassword();
         },
         {checking},
         kPassword},
        {"a wrong password, then the right one",
         [this] {
             seedList(kPassword);
             ModalScript script({TypePassword("Пароль-2"), TypePassword(kPassword)});
             form->OnPassword();
         },
         {checking, checking},
         kPassword},
        // 3.02's password is compared without a key; the record it becomes is sealed under one.
        {"the conversion of a list of 3.02",
         [this] {
             TKeySlots keys;
             keys[7] = Cp("ключ семь");
             WriteListInForm(store(), Cp(kList), Cp(kPassword), keys, ListForm::Unsealed);
             ModalScript script({TypePassword(kPassword)});
             form->OnPassword();
             EXPECT_FALSE(store().ReadList(Cp(kList)).Record.empty());
         },
         {checking},
         kPassword},
        {"the first password",
         [this] {
             store().ReadList(Cp(kList));
             ModalScript script({TypePassword("Новый"), TypePassword("Новый")});
             form->N4Click();
         },
         {confirming},
         "Новый"},
        // A confirmation that differs derives nothing; the one asked again does.
        {"a change, confirmed at the second attempt",
         [this] {
             openSession(kPassword);
             ModalScript script({TypePassword(kPassword), TypePassword("Новый"),
                                 TypePassword("Другой"), TypePassword("Новый")});
             form->N4Click();
         },
         {confirming},
         "Новый"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSessionState();
        SessionState.ListName = Cp(kList);
        SessionState.AttemptsLeft = 3;
        store().DeleteList(Cp(kList));
        seen.clear();
        c.flow();
        EXPECT_THAT(seen, ::testing::ElementsAreArray(c.expected));
        EXPECT_EQ(SessionState.Password, Cp(c.passwordAfter));
        EXPECT_TRUE(PeekStoredList(store(), Cp(kList), Cp(c.passwordAfter)))
            << "not stored under " << c.passwordAfter;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The idle limit reached while the new password's key is derived: the dialog closes, the key
// that comes afterwards is not used, nothing is written, and the key pad closes as it would at
// any other moment; the list keeps its password.
TEST_F(DerivingTest, TheIdleLimitDuringTheDerivationEndsTheChangeWritingNothing) {
    openSession(kPassword);
    const std::string before = store().ReadList(Cp(kList)).Record;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Timer2->stop();
    Platform::TestHooks().wait = [](int) {};
    bool dialogClosed = false;
    meanwhile = [&] {
        SessionState.IdleSecondsLeft = 1;
        form->Timer3Timer();
        dialogClosed = !Form2->isVisible();
    };
    ModalScript script({TypePassword(kPassword), TypePassword("Новый"), TypePassword("Новый")});
    form->N4Click();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(dialogClosed);
    EXPECT_TRUE(SessionEnded());
    EXPECT_EQ(SessionState.Password, Cp(kPassword));
    EXPECT_EQ(store().ReadList(Cp(kList)).Record, before);
    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("Действующий пароль принят.\r'OK' для смены пароля.")});
    // Once the dialog's handler has returned, the idle limit closes the key pad.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
