// Edit mode of the key pad: the switch, the blinking label, storing a typed key under the
// pressed button's number, and entries that no key can hold.
#include "TestSupport.h"

#include <gmock/gmock.h>

#include "KeyListStore.h"
#include "Password.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ValueCipher.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

const char* const kListName = "Рабочий";
const char* const kPassword = "Пароль-1";

const QString kEnterFirst =
    QStringLiteral("Сначала ввести значение сеансового ключа,\rа затем нажать соответствующую "
                   "кнопку!");

class EditModeTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        storeList(kListName, kPassword, {});
        enterSession(kListName, kPassword, {});
    }

    // Key n as the store holds it, opened with the list's password.
    std::string storedKey(int number) {
        const auto opened = PeekStoredList(store(), Cp(kListName), Cp(kPassword));
        return opened ? opened->Keys[number] : "(the list does not open)";
    }

    void switchOn() {
        form->N5Click();
        boxes.clear();
    }

    QColor fieldColour() const { return form->Edit1->palette().color(QPalette::Base); }
    static QColor paletteColour(QPalette::ColorRole role) {
        return QApplication::palette().color(role);
    }
};

TEST_F(EditModeTest, SwitchTurnsTheFieldWritableAndBackKeepingItsText) {
    struct Switch {
        const char* name;
        QString text;
        bool on;
        QPalette::ColorRole fieldRole;
        std::size_t boxesAfter;
    };
    const Switch switches[] = {
        // With a password set, only the reminder of how to store a key is shown.
        {"on", QStringLiteral("шифр"), true, QPalette::Base, 1},
        {"off", QStringLiteral("новый"), false, QPalette::Button, 1},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.name);
        form->Edit1->setText(s.text);
        form->Label2->setText(QStringLiteral("7-"));
        bool blinkingDuringBox = false;
        onBox = [&](const ShownBox&) { blinkingDuringBox = form->Timer1->isActive(); };
        form->N5Click();
        onBox = nullptr;
        EXPECT_EQ(form->N5->isChecked(), s.on);
        EXPECT_EQ(form->Edit1->isReadOnly(), !s.on);
        EXPECT_EQ(fieldColour(), paletteColour(s.fieldRole));
        EXPECT_EQ(form->Label1->isHidden(), !s.on);
        EXPECT_EQ(form->Timer1->isActive(), s.on);
        EXPECT_EQ(form->Label2->text(), QString());
        EXPECT_EQ(form->Edit1->text(), s.text);
        EXPECT_EQ(boxes.size(), s.boxesAfter);
        // The label blinks while the reminder is shown.
        EXPECT_EQ(blinkingDuringBox, s.on);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kEnterFirst);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Звельта"));
    EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Warning);
}

TEST_F(EditModeTest, LabelBlinksFiveHundredOnOneHundredOff) {
    EXPECT_EQ(form->Timer1->interval(), 1000); // the first visible period of a run
    switchOn();
    ASSERT_FALSE(form->Label1->isHidden());

    form->Timer1Timer();
    EXPECT_TRUE(form->Label1->isHidden());
    EXPECT_EQ(form->Timer1->interval(), 100);
    form->Timer1Timer();
    EXPECT_FALSE(form->Label1->isHidden());
    EXPECT_EQ(form->Timer1->interval(), 500);
    form->Timer1Timer();
    EXPECT_EQ(form->Timer1->interval(), 100);

    // Switching off and on again keeps the interval last set, and the label starts shown.
    form->N5Click();
    EXPECT_TRUE(form->Label1->isHidden());
    switchOn();
    EXPECT_FALSE(form->Label1->isHidden());
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 100);
}

TEST_F(EditModeTest, ConfirmedPressOnPageFourButtonTenStoresKeyForty) {
    form->N401Click();
    switchOn();
    const QString typed = QStringLiteral("Ключ №40 € ok");
    form->Edit1->setText(typed);

    form->SpeedButton10Click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Изменить значение 40-го ключа?"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Звельта"));
    EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Question);
    EXPECT_EQ(boxes[0].buttons, Platform::BoxButtons::YesNo);

    const std::string plain = TryCp(typed).value();
    EXPECT_EQ(storedKey(40), plain);
    EXPECT_NE(store().ReadList(Cp(kListName)).Keys[40], plain); // stored enciphered
    EXPECT_EQ(storedKey(39), "");
    EXPECT_EQ(storedKey(10), "");
    EXPECT_EQ(SessionState.Keys[40], plain);
    EXPECT_EQ(SessionState.Keys[10], "");
    EXPECT_EQ(form->Edit1->text(), QString());
    EXPECT_EQ(form->Label2->text(), QString());
    EXPECT_FALSE(form->SpeedButton10->autoRaise());
    EXPECT_TRUE(form->SpeedButton9->autoRaise());
    EXPECT_TRUE(form->N5->isChecked()); // edit mode stays on for the next key
}

TEST_F(EditModeTest, AnsweringNoStoresNothing) {
    store().DeleteList(Cp(kListName));
    SessionState.Keys[7] = Cp("старый");
    switchOn();
    form->Edit1->setText(QStringLiteral("новый"));
    answers = {Platform::BoxAnswer::No};

    form->SpeedButton7Click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Изменить значение 7-го ключа?"));
    EXPECT_EQ(store().ListNames(), std::vector<std::string>{}); // not even the list was made
    EXPECT_EQ(SessionState.Keys[7], Cp("старый"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("новый"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("7-"));
}

TEST_F(EditModeTest, ConfirmedEmptyEntryEmptiesTheSlot) {
    SessionState.Keys[3] = Cp("был");
    SessionState.Record =
        WriteListKey(store(), SessionState.ListName, SessionState, 3, SessionState.Keys[3], {});
    form->ButtonFlat();
    ASSERT_FALSE(form->SpeedButton3->autoRaise());
    switchOn();
    form->Edit1->clear();

    form->SpeedButton3Click();

    EXPECT_EQ(storedKey(3), "");
    EXPECT_EQ(SessionState.Keys[3], "");
    EXPECT_TRUE(form->SpeedButton3->autoRaise());
}

// Enter answers the question with its default: "Да" only where the answer fills an empty slot,
// "Нет" where it would overwrite or erase a key that is set.
TEST_F(EditModeTest, TheQuestionDefaultsToNoWhereYesWouldDestroyAKey) {
    const struct {
        const char* name;
        const char* stored; // nullptr: an empty slot
        const char* typed;
        Platform::BoxAnswer expected;
    } cases[] = {
        {"empty slot, a key typed", nullptr, "новый", Platform::BoxAnswer::Yes},
        {"set key overwritten", "старый", "новый", Platform::BoxAnswer::No},
        {"set key erased", "старый", "", Platform::BoxAnswer::No},
    };
    switchOn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        SessionState.Keys[5] = c.stored ? Cp(c.stored) : "";
        form->Edit1->setText(QString::fromUtf8(c.typed));
        answers = {Platform::BoxAnswer::No};
        form->SpeedButton5Click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Изменить значение 5-го ключа?"));
        EXPECT_EQ(boxes[0].defaultAnswer, c.expected);
    }
}

TEST_F(EditModeTest, KeyRevealedBeforeSwitchingOnIsStoredUnderTheNewNumber) {
    SessionState.Keys[2] = Cp("второй");
    form->SpeedButton2Click(); // reveals key 2 into the field
    switchOn();
    ASSERT_EQ(form->Edit1->text(), QStringLiteral("второй"));

    form->SpeedButton5Click();

    EXPECT_EQ(storedKey(5), Cp("второй"));
    EXPECT_EQ(SessionState.Keys[5], Cp("второй"));
}

// An entry that no key can hold is refused whole, with a message, and nothing is stored; the
// longest key the cipher holds goes through unchanged.
TEST_F(EditModeTest, EntriesBeyondWhatAKeyHoldsAreRefused) {
    struct Case {
        const char* name;
        QString typed;
        const char* message; // empty when the entry is stored
    };
    const Case cases[] = {
        {"255 characters", QString(255, QLatin1Char('z')), ""},
        {"255 Cyrillic letters", QString(255, QChar(0x0416)), ""},
        {"256 characters", QString(256, QLatin1Char('z')), "Значение ключа длиннее 255 знаков."},
        {"CJK", QStringLiteral("ключ 日本"),
         "Значение ключа содержит знаки, которые программа не может сохранить.\rИспользуйте "
         "русские или латинские буквы, цифры и знаки."},
        {"emoji", QStringLiteral("ok 🔑"),
         "Значение ключа содержит знаки, которые программа не может сохранить.\rИспользуйте "
         "русские или латинские буквы, цифры и знаки."},
    };
    switchOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        SessionState.Keys[4] = Cp("прежний");
        SessionState.Record =
            WriteListKey(store(), SessionState.ListName, SessionState, 4, SessionState.Keys[4], {});
        form->Edit1->setText(c.typed);

        form->SpeedButton4Click();

        ASSERT_EQ(boxes.size(), 1u);
        if (*c.message == '\0') {
            EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Question);
            EXPECT_EQ(storedKey(4), TryCp(c.typed).value());
            EXPECT_EQ(SessionState.Keys[4], TryCp(c.typed).value());
            continue;
        }
        EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Звельта"));
        EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
        EXPECT_EQ(storedKey(4), Cp("прежний"));
        EXPECT_EQ(SessionState.Keys[4], Cp("прежний"));
        EXPECT_EQ(form->Edit1->text(), c.typed);
        EXPECT_EQ(form->Label2->text(), QStringLiteral("4-"));
    }
}

TEST_F(EditModeTest, FailedWriteLeavesEverythingAsItWas) {
    SessionState.Keys[6] = Cp("прежний");
    SessionState.Record =
        WriteListKey(store(), SessionState.ListName, SessionState, 6, SessionState.Keys[6], {});
    form->ButtonFlat();
    switchOn();
    refuseStoreChanges();
    form->Edit1->setText(QStringLiteral("новый"));

    Guarded(form.get(), &TForm1::SpeedButton6Click);

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text,
              QStringLiteral("Failed to set data for 'k6'\rОшибка хранилища (disk full)."));
    EXPECT_EQ(boxes[1].icon, Platform::BoxIcon::Error);
    EXPECT_EQ(storedKey(6), Cp("прежний"));
    EXPECT_EQ(SessionState.Keys[6], Cp("прежний"));
    EXPECT_FALSE(form->SpeedButton6->autoRaise());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("6-"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("новый"));
    EXPECT_TRUE(form->N5->isChecked());
}

// A key typed in a copy whose list another copy has since put under another password is not
// stored (it would be enciphered under the old one): the user is told why and the run ends.
TEST_F(EditModeTest, AKeyBehindAnotherCopysPasswordChangeIsRefusedAndEndsTheRun) {
    storeList(kListName, "Чужой", {{6, "ключ другой копии"}});
    switchOn();
    form->Edit1->setText(QStringLiteral("новый"));
    EXPECT_THROW(Guarded(form.get(), &TForm1::SpeedButton6Click), ProcessEnded);
    ASSERT_EQ(boxes.size(), 2u); // the question, then the refusal
    EXPECT_THAT(boxes[1].text.toStdString(),
                ::testing::HasSubstr("изменён другой запущенной копией программы"));
    EXPECT_TRUE(storedUnder(kListName, "Чужой", {{6, "ключ другой копии"}}));
}

// Without a password, edit mode first has one assigned through the password dialog.
TEST_F(EditModeTest, SwitchingOnWithoutPasswordAssignsOneFirst) {
    store().DeleteList(Cp(kListName));
    store().ReadList(Cp(kListName)); // a new list, without a password, as start-up makes it
    SessionState.Password.clear();
    SessionState.CipherParams = {};
    SessionState.Record = {};
    SessionState.EnteredText.clear();
    TForm2 dialog;
    Form2 = &dialog;
    // The dialog asks for the new password, then for its confirmation.
    auto type = [](QWidget* modal) {
        auto* password = static_cast<TForm2*>(modal);
        password->Edit1->setText(QStringLiteral("новый-пароль"));
        password->Button1->click();
    };
    OnNextModal([&](QWidget* modal) {
        type(modal);
        OnNextModal(type);
    });
    form->Edit1->setText(QStringLiteral("текст"));

    form->N5Click();
    Form2 = nullptr;

    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes.front().text,
              QStringLiteral("ВНИМАНИЕ!!!\rНеобходимо установить пароль доступа!"));
    EXPECT_EQ(boxes.front().caption, QStringLiteral("Контроль доступа"));
    EXPECT_EQ(boxes.front().icon, Platform::BoxIcon::Warning);
    EXPECT_EQ(boxes.back().text, kEnterFirst);
    EXPECT_EQ(SessionState.Password, Cp("новый-пароль"));
    EXPECT_TRUE(storedUnder(kListName, "новый-пароль", std::map<int, const char*>{}));
    EXPECT_TRUE(form->N5->isChecked());
    EXPECT_FALSE(form->Edit1->isReadOnly());
}

// A password item that can do nothing must not hold the switch in an endless loop.
TEST_F(EditModeTest, PasswordItemThatDoesNothingDoesNotHangTheSwitch) {
    struct Case {
        const char* name;
        bool itemEnabled;
    };
    const Case cases[] = {{"item disabled", false}, {"no password dialog yet", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        SessionState.Password.clear();
        SessionState.EnteredText.clear();
        form->N5->setChecked(false);
        form->N4->setEnabled(c.itemEnabled);
        ASSERT_EQ(Form2, nullptr);

        form->N5Click();

        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, kEnterFirst);
        EXPECT_TRUE(form->N5->isChecked());
    }
}

} // namespace
