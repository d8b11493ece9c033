// Hostile input through the windows a user types into: list names, keys and passwords that look
// like SQL, paths, markup or control sequences, that are very long, or that hold characters no
// list can keep. Each is kept exactly as typed, shown as typed, or refused with a message; none
// changes what another list holds.
#include "TestSupport.h"

#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListCipher.h"
#include "Moment.h"
#include "Password.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "Unit5.h"
#include "ValueCipher.h"
#include "reliability/StoreFiles.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

// Lists the store holds before every case; no case may change them.
struct OtherList {
    const char* name;
    const char* password;
    std::map<int, const char*> keys;
};
const OtherList kOtherLists[] = {
    {"Альфа", "alpha-pass", {{1, "первый"}, {3, "третий"}}},
    {"lists", "x'); DROP TABLE lists;--", {{3, "not yours"}, {40, "sorok"}}},
};

// Every byte that a cp1251 text can hold, zero aside: exactly as long as the longest key.
std::string AllNonZeroBytes() {
    std::string bytes;
    for (int b = 1; b <= 255; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

const QString kNoPassword = QStringLiteral(
    "ПО УМОЛЧАНИЮ ПАРОЛЬ ДОСТУПА НЕ НАЗНАЧЕН!\rДля работы программы и обеспечения безопасности "
    "установите пароль доступа!\rПри наличии значений сеансовых ключей и отсутствия пароля "
    "запуск программы будет НЕ ВОЗМОЖЕН!");
const QString kPasswordSet = QStringLiteral("Пароль успешно установлен");
const QString kEnterFirst = QStringLiteral(
    "Сначала ввести значение сеансового ключа,\rа затем нажать соответствующую кнопку!");

class HostileTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        for (const OtherList& list : kOtherLists) {
            TKeySlots keys;
            for (const auto& [number, key] : list.keys)
                keys[number] = Cp(key);
            const CipheredList ciphered = CipheredListOf(list.password, keys);
            store().WriteAllValues(Cp(list.name), ciphered.Password, ciphered.Keys);
            others_[Cp(list.name)] = store().ReadList(Cp(list.name));
        }
    }
    void TearDown() override {
        endRun();
        KeyPadWidgetTest::TearDown();
    }

    // A new run of the program: fresh state and windows, as after a restart.
    void newRun() {
        endRun();
        ResetSessionState();
        boxes.clear();
        newKeyPad();
    }
    void endRun() {
        delete Form2;
        Form2 = nullptr;
        form.reset();
    }
    // The program-wide windows come after the start-up.
    void startUpDone() { Form2 = new TForm2; }

    // What the other lists hold now differs from what they held before the case; "" if not.
    std::string othersChanged() {
        std::string changed;
        for (const auto& [name, before] : others_) {
            const StoredList current = store().ReadList(name);
            bool same =
                current.Password == before.Password && current.LockStamp == before.LockStamp;
            for (int n = 1; n <= KeyCount; ++n)
                same = same && current.Keys[n] == before.Keys[n];
            if (!same)
                changed += cp1251::ToUtf8(name) + " ";
        }
        return changed;
    }
    std::size_t listCount() { return store().ListNames().size(); }

private:
    std::map<std::string, StoredList> others_;
};

// A name of any make-up that cp1251 holds is a list of its own: made under that name, given a
// password and a key, offered by the picker at the next start exactly as typed, and opened
// there; the lists that were there keep every value.
TEST_F(HostileTest, ListNamesAreKeptAsTypedAndStayApart) {
    struct Case {
        const char* what;
        QString name;
    };
    const Case cases[] = {
        {"double and single quotes", QStringLiteral("\"quoted\" 'name'")},
        {"semicolons", QStringLiteral("a;b;;c;")},
        {"SQL that ends the statement", QStringLiteral("x'); DROP TABLE lists;--")},
        {"SQL in double quotes", QStringLiteral("\"); DELETE FROM list_values; --")},
        {"SQL wildcards", QStringLiteral("%_%")},
        {"backslashes", QStringLiteral("C:\\keys\\work\\")},
        {"the vendor path", QStringLiteral("\\Software\\Orvandeks")},
        {"slashes", QStringLiteral("a/b/c")},
        {"an absolute path", QStringLiteral("/etc/passwd")},
        {"dot dot", QStringLiteral("..")},
        {"dot dot up the tree", QStringLiteral("../../orvandeks/store.sqlite3")},
        // Control characters are refused by the picker (forms_picker_test); the store keeps
        // whatever it is given (store_hostile_test).
        {"255 letters, the longest name", QString(255, QChar(u'я'))},
        {"one blank", QStringLiteral(" ")},
        {"only blanks", QStringLiteral("     ")},
        {"the marker in capitals", QStringLiteral("НОВЫЙ СПИСОК")},
        {"the marker in other case", QStringLiteral("новый СПИСОК")},
        {"the marker with a trailing blank", QStringLiteral("Новый список ")},
        {"the marker with a Latin c", QStringLiteral("Новый cписок")},
        {"markup", QStringLiteral("<b>жирный</b> & <img src=x>")},
        {"format directives", QStringLiteral("%s%n%x%%")},
        {"the upper half of the code page", QStringLiteral("Ёё Ђђ №™ €‰ «»")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = Cp("ключ; '); DROP TABLE list_values;--");
        const QString password = QStringLiteral("pass'\";--");
        const std::size_t listsBefore = listCount();

        newRun();
        {
            ModalScript script({PickNewList(c.name)});
            form->FormCreate();
            EXPECT_EQ(script.Left(), 0u);
        }
        ASSERT_EQ(SessionState.ListName, TryCp(c.name).value());
        EXPECT_EQ(boxTexts(), QStringList{kNoPassword});
        startUpDone();
        {
            ModalScript script({TypePassword(password), TypePassword(password)});
            form->FormShow();
            EXPECT_EQ(script.Left(), 0u);
        }
        form->N5Click();
        form->Edit1->setText(Q(key));
        form->SpeedButton3Click();
        EXPECT_EQ(boxTexts(), (QStringList{kNoPassword, kPasswordSet, kEnterFirst,
                                           QStringLiteral("Изменить значение 3-го ключа?")}));
        EXPECT_EQ(listCount(), listsBefore + 1);
        EXPECT_EQ(othersChanged(), "");

        // The next start offers the list under its name and opens it with its password.
        newRun();
        {
            ModalScript script({PickStoredList(c.name), TypePassword(password)});
            form->FormCreate();
            EXPECT_EQ(script.Left(), 0u);
        }
        EXPECT_TRUE(boxes.empty()) << boxTexts().join(" | ").toStdString();
        EXPECT_EQ(SessionState.Keys[3], key);
        for (int n = 1; n <= KeyCount; ++n) {
            if (n != 3) {
                EXPECT_EQ(SessionState.Keys[n], "") << "key " << n;
            }
        }
        EXPECT_EQ(listCount(), listsBefore + 1);
        EXPECT_EQ(othersChanged(), "");

        // Leaves the store with the lists it had before the case.
        store().DeleteList(SessionState.ListName);
        EXPECT_EQ(listCount(), listsBefore);
        EXPECT_EQ(othersChanged(), "");
    }
}

// Names the picker must not take: the two it refuses by design, and names with characters that
// cp1251 lacks, also invisible ones, which would otherwise be dropped or changed without a word.
TEST_F(HostileTest, PickerRefusesNamesItCannotKeepAndChangesNothing) {
    const QString unstorable = QStringLiteral(
        "Имя списка содержит знаки, которые программа не может сохранить.\rВведите имя "
        "русскими или латинскими буквами, цифрами и знаками.");
    struct Case {
        const char* what;
        QString name;
        QString refusal;
    };
    const Case cases[] = {
        {"nothing", QString(), QStringLiteral("Необходимо ввести новое имя списка ключей!")},
        {"the marker", QStringLiteral("Новый список"),
         QStringLiteral("Данное имя для списка ключей не может быть присвоено!")},
        {"a zero-width space", QStringLiteral("ab\u200Bc"), unstorable},
        {"a byte order mark", QStringLiteral("\uFEFFname"), unstorable},
        {"a right-to-left override", QStringLiteral("list\u202Etxt.exe"), unstorable},
        {"a combining breve", QStringLiteral("и\u0306"), unstorable},
        {"a line separator", QStringLiteral("one\u2028two"), unstorable},
        {"a lone surrogate", QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), unstorable},
        {"a letter beyond the basic plane", QStringLiteral("ключ 𝔘"), unstorable},
    };
    const auto namesBefore = store().ListNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        TForm4 picker;
        picker.show();
        QApplication::processEvents();
        TypeNewListName(picker, c.name);
        picker.Button1->click();
        EXPECT_TRUE(picker.isVisible());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.refusal);
        EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
        EXPECT_EQ(picker.ComboBox1->lineEdit()->text(), c.name); // left for the user to mend
    }
    EXPECT_EQ(store().ListNames(), namesBefore);
    EXPECT_EQ(othersChanged(), "");
}

// A key of any make-up that cp1251 holds goes through edit mode, the cipher and the store and
// comes back to the field and the clipboard unchanged at the next start.
TEST_F(HostileTest, KeysComeBackExactlyAsTheyWereTyped) {
    struct Case {
        const char* what;
        std::string key;
    };
    const Case cases[] = {
        {"every byte value but zero", AllNonZeroBytes()},
        {"255 Cyrillic letters", std::string(255, '\xFF')},
        {"SQL", "x'); DROP TABLE list_values;--"},
        {"quotes and backslashes", "\"'\\\"\\\\"},
        {"control characters", "\t\r\n\x1b[2J\x7f"},
        {"only blanks", "   "},
        {"one character", "0"},
    };
    const QString password = QStringLiteral("Пароль");
    const TCipherParams params = DerivedCipherParams(Cp("Пароль"));
    store().WriteAllValues(Cp("Ключи"), EncryptWith(params, Cp("Пароль")), TKeySlots{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newRun();
        {
            ModalScript script({PickStoredList(QStringLiteral("Ключи")), TypePassword(password)});
            form->FormCreate();
        }
        form->N401Click();
        form->N5Click();
        form->Edit1->setText(Q(c.key));
        form->SpeedButton10Click();
        EXPECT_EQ(SessionState.Keys[40], c.key);
        EXPECT_EQ(PeekStoredList(store(), Cp("Ключи"), Cp("Пароль")).value().Keys[40], c.key);

        newRun();
        {
            ModalScript script({PickStoredList(QStringLiteral("Ключи")), TypePassword(password)});
            form->FormCreate();
            EXPECT_EQ(script.Left(), 0u);
        }
        startUpDone();
        form->FormShow();
        form->N401Click();
        QApplication::clipboard()->clear();
        form->SpeedButton10Click();
        EXPECT_EQ(TryCp(form->Edit1->text()), c.key);
        EXPECT_EQ(TryCp(QApplication::clipboard()->text()), c.key);
        EXPECT_FALSE(form->SpeedButton10->autoRaise()); // a set key, blanks included
        EXPECT_EQ(othersChanged(), "");
    }
}

// A password of every byte value (255 characters, the longest the dialog takes) sets, opens
// and changes a list like any other.
TEST_F(HostileTest, APasswordOfEveryByteValueLocksAndOpensTheList) {
    const QString everyByte = Q(AllNonZeroBytes());
    ASSERT_EQ(everyByte.size(), 255);
    const QString nextPassword = QStringLiteral("'; DROP TABLE lists; --\\");

    newRun();
    {
        ModalScript script({PickNewList(QStringLiteral("Байты"))});
        form->FormCreate();
    }
    startUpDone();
    {
        ModalScript script({TypePassword(everyByte), TypePassword(everyByte)});
        form->FormShow();
        EXPECT_EQ(script.Left(), 0u);
    }
    form->N5Click();
    form->Edit1->setText(QStringLiteral("ключ"));
    form->SpeedButton1Click();
    const auto stored = PeekStoredList(store(), Cp("Байты"), AllNonZeroBytes());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->Keys[1], Cp("ключ"));

    // Opened with it at the next start, then changed to another hostile one.
    newRun();
    {
        ModalScript script({PickStoredList(QStringLiteral("Байты")), TypePassword(everyByte)});
        form->FormCreate();
        EXPECT_EQ(script.Left(), 0u);
    }
    EXPECT_TRUE(boxes.empty()) << boxTexts().join(" | ").toStdString();
    EXPECT_EQ(SessionState.Keys[1], Cp("ключ"));
    startUpDone();
    {
        ModalScript script(
            {TypePassword(everyByte), TypePassword(nextPassword), TypePassword(nextPassword)});
        form->N4Click();
        EXPECT_EQ(script.Left(), 0u);
    }
    newRun();
    {
        ModalScript script({PickStoredList(QStringLiteral("Байты")), TypePassword(nextPassword)});
        form->FormCreate();
        EXPECT_EQ(script.Left(), 0u);
    }
    EXPECT_TRUE(boxes.empty()) << boxTexts().join(" | ").toStdString();
    EXPECT_EQ(SessionState.Keys[1], Cp("ключ"));
    EXPECT_EQ(othersChanged(), "");
}

// Characters cp1251 lacks, also invisible ones, are refused by the password dialog and by edit
// mode rather than dropped: what is stored is always exactly what was typed.
TEST_F(HostileTest, InvisibleCharactersOutsideTheCodePageAreRefusedEverywhere) {
    const QString entries[] = {
        QStringLiteral("pass\u200B"),        QStringLiteral("\uFEFFpass"),
        QStringLiteral("pa\u202Ess"),        QStringLiteral("е\u0308"),
        QStringLiteral("a") + QChar(0xDC00),
    };
    const QString passwordRefusal =
        QStringLiteral("Пароль содержит знаки, которые программа не может сохранить.\r"
                       "Используйте русские или латинские буквы, цифры и знаки.");
    const QString keyRefusal =
        QStringLiteral("Значение ключа содержит знаки, которые программа не может сохранить.\r"
                       "Используйте русские или латинские буквы, цифры и знаки.");
    newRun();
    SessionState.ListName = Cp("Свой");
    WriteListInForm(store(), Cp("Свой"), Cp("own-pass"), {});
    enterSession("Свой", "own-pass", {});
    form->N5Click();
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toUtf8().toStdString());
        boxes.clear();
        SessionState.EnteredText = "before";
        TForm2 dialog(form.get());
        dialog.show();
        dialog.Edit1->setText(entry);
        dialog.Button1->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(SessionState.EnteredText, "before");

        form->Edit1->setText(entry);
        form->SpeedButton2Click();
        EXPECT_EQ(boxTexts(), (QStringList{passwordRefusal, keyRefusal}));
        EXPECT_EQ(form->Edit1->text(), entry);
        EXPECT_EQ(
            PeekStoredList(store(), SessionState.ListName, SessionState.Password).value().Keys[2],
            "");
    }
    EXPECT_EQ(othersChanged(), "");
}

// A list put back from an older copy by whoever can write the file, whole as it was, opens only
// once the user agrees to a question that says so: "Нет", the default, ends the run writing
// nothing; "Да" opens the list as it now is, and this machine remembers it so from then on. So
// does a list whose record was deleted and its values of 3.02 put back, which is rewritten as a
// record only after "Да".
TEST_F(HostileTest, AListPutBackFromAnOlderCopyOpensOnlyAfterTheUserAgrees) {
    const QString olderRecord = QStringLiteral(
        "Список ключей \"Банк\" старше, чем при последнем открытии на этом компьютере: возможно, "
        "он восстановлен из резервной копии.\rОткрыть его?");
    const QString olderForm = QStringLiteral(
        "Список ключей \"Банк\" записан в более старом виде, чем при последнем открытии на этом "
        "компьютере: возможно, он восстановлен из резервной копии.\rОткрыть его?");
    const auto run = [&](std::optional<Platform::BoxAnswer> answer) {
        newRun();
        if (answer)
            answers.push_back(*answer);
        ModalScript script({PickStoredList(QStringLiteral("Банк")), TypePassword("bank-pass")});
        int status = -1;
        try {
            form->FormCreate();
        } catch (const ProcessEnded& ended) {
            status = ended.status;
        }
        EXPECT_EQ(script.Left(), 0u);
        return status;
    };
    const struct {
        const char* what;
        std::function<void(const std::string& earlier)> putBack;
        QString question;
        std::string keptKey; // key 1 as the list opens after "Да"
    } cases[] = {
        {"the record of an earlier session",
         [this](const std::string& earlier) {
             store_files::RawDatabase(storePath())
                 .Exec("UPDATE list_values SET data = X'" + Hex(earlier) +
                       "' WHERE name = 'RECORD'");
         },
         olderRecord, "first"},
        {"the record deleted, the values of 3.02 put back",
         [this](const std::string&) {
             TKeySlots keys;
             keys[1] = "of 3.02";
             const CipheredList old = CipheredListOf("bank-pass", keys);
             DeleteStoredList(store(), Cp("Банк"), {});
             store().WriteAllValues(Cp("Банк"), old.Password, old.Keys);
         },
         olderForm, "of 3.02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store().DeleteList(Cp("Банк"));
        storeList("Банк", "bank-pass", {{1, "first"}});
        // Opened here, then written to: this machine has seen its record at counter 2.
        EXPECT_EQ(run(std::nullopt), -1);
        const std::string earlier = store().ReadList(Cp("Банк")).Record;
        SessionState.Record = WriteListKey(store(), Cp("Банк"), SessionState, 1, "second",
                                           Platform::CurrentContext());
        EXPECT_TRUE(boxes.empty()) << boxTexts().join(" | ").toStdString();

        c.putBack(earlier);
        const StoredList putBack = store().ReadList(Cp("Банк"));
        EXPECT_EQ(run(Platform::BoxAnswer::No), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.question);
        EXPECT_EQ(boxes[0].buttons, Platform::BoxButtons::YesNo);
        EXPECT_EQ(boxes[0].defaultAnswer, Platform::BoxAnswer::No);
        EXPECT_TRUE(SessionState.Keys[1].empty());
        const StoredList afterNo = store().ReadList(Cp("Банк"));
        EXPECT_TRUE(afterNo.Record == putBack.Record && afterNo.Password == putBack.Password);

        EXPECT_EQ(run(Platform::BoxAnswer::Yes), -1);
        EXPECT_EQ(boxTexts(), QStringList{c.question});
        EXPECT_EQ(SessionState.Keys[1], c.keptKey);
        EXPECT_FALSE(store().ReadList(Cp("Банк")).Record.empty());
        // Agreed to, the list as it is now is what this machine remembers.
        EXPECT_EQ(run(std::nullopt), -1);
        EXPECT_TRUE(boxes.empty()) << boxTexts().join(" | ").toStdString();
    }
    EXPECT_EQ(othersChanged(), "");
}

// The name is drawn as it was typed wherever the program shows it: markup is not rendered and an
// ampersand is no menu accelerator.
TEST_F(HostileTest, NamesAreShownAsTypedInTheMenuAndTheLockNotice) {
    const QString names[] = {
        QStringLiteral("<b>жирный</b>"),
        QStringLiteral("<img src=\"/etc/passwd\">"),
        QStringLiteral("Tom & Jerry"),
        QStringLiteral("&&a&"),
    };
    newRun();
    SessionState.FirstNumber = 1;
    SessionState.PageIndex = 1;
    form->show();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        SessionState.ListName = TryCp(name).value();

        form->PopupMenu1Popup();
        // The menu's first item is the list's name; a screen reader reads what the menu draws.
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(form->PopupMenu1);
        ASSERT_NE(menu, nullptr);
        QAccessibleInterface* item = menu->child(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Name),
                  QStringLiteral("Список ключей [") + name + QStringLiteral("]"));

        SessionState.LockStamp = FormatMoment(now + 0.001, '.');
        TForm5 notice(form.get());
        notice.show();
        notice.Timer1Timer();
        const QString shown = QStringLiteral("Список ключей \"") + name + QStringLiteral("\"");
        // What the label draws, against a label that draws this text as plain text.
        QLabel plain(shown, notice.Label2->parentWidget());
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(notice.Label2->font());
        plain.setGeometry(notice.Label2->geometry());
        plain.setAlignment(notice.Label2->alignment());
        plain.show();
        notice.Label2->raise();
        EXPECT_EQ(notice.Label2->grab().toImage(), plain.grab().toImage());
        notice.Timer1->stop();

        // A message box that names the list (the deletion question) takes it as plain text.
        const auto scripted = Platform::TestHooks().messageBox;
        Platform::TestHooks().messageBox = nullptr;
        bool asked = false;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            asked = true;
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_TRUE(box->text().contains(QStringLiteral("[") + name + QStringLiteral("]")));
            box->escapeButton()->click(); // "Нет"
        });
        form->N6Click();
        Platform::TestHooks().messageBox = scripted;
        EXPECT_TRUE(asked);
    }
}

} // namespace
