#include "TestSupport.h"

#include "Cp1251.h"
#include "Ending.h"
#include "KeyListStore.h"
#include "ListCipher.h"
#include "SessionState.h"
#include "Unit2.h"
#include "Unit4.h"
#include "ValueCipher.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>

void WidgetTest::SetUp() {
    char pattern[] = "/tmp/zvelta-test-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    ResetSessionState();
    Ending().Reset();
    Platform::SetStore(std::make_unique<KeyListStore>(storePath()));
    auto& hooks = Platform::TestHooks();
    hooks.messageBox = [this](QWidget*, const QString& text, const QString& caption,
                              Platform::BoxIcon icon, Platform::BoxButtons buttons,
                              Platform::BoxAnswer defaultAnswer) {
        boxes.push_back({text, caption, icon, buttons, defaultAnswer});
        if (onBox)
            onBox(boxes.back());
        if (buttons == Platform::BoxButtons::Ok)
            return Platform::BoxAnswer::Ok;
        if (answers.empty())
            return Platform::BoxAnswer::Yes;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    };
    hooks.now = [this] { return now; };
    hooks.endProcess = [](int status) { throw ProcessEnded{status}; };
    hooks.wait = [](int) {};
    hooks.fadeOutMs = 0;
}

void WidgetTest::TearDown() {
    // Close any dialog a failed test left open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isModal() && w->isVisible())
            w->hide();
    Platform::SetStore(nullptr);
    Platform::TestHooks() = {};
    std::filesystem::remove_all(folder_);
}

KeyListStore& WidgetTest::store() {
    return Platform::Store();
}

std::string WidgetTest::storePath() const {
    return folder_ + "/orvandeks/store.sqlite3";
}

void WidgetTest::reopenStore() {
    Platform::SetStore(nullptr);
    Platform::SetStore(std::make_unique<KeyListStore>(storePath()));
}

void WidgetTest::refuseStoreChanges() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    const char* triggers = "CREATE TRIGGER refuse_insert BEFORE INSERT ON list_values"
                           " BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                           "CREATE TRIGGER refuse_update BEFORE UPDATE ON list_values"
                           " BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                           "CREATE TRIGGER refuse_delete BEFORE DELETE ON list_values"
                           " BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
    const int rc = sqlite3_exec(db, triggers, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
}

void OnNextModal(std::function<void(QWidget* modal)> action, int timeoutMs) {
    auto* poll = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(modal);
        } else if (clock->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    poll->start(5);
}

namespace {
// Two scripts at once would race for the same dialogs.
int g_liveScripts = 0;
} // namespace

ModalScript::ModalScript(std::vector<Action> actions)
    : actions_(std::move(actions)), poll_(std::make_unique<QTimer>()) {
    if (g_liveScripts++ > 0)
        ADD_FAILURE() << "another ModalScript is still running";
    QObject::connect(poll_.get(), &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (busy_ || !modal || !modal->isVisible())
            return;
        busy_ = true;
        struct Done {
            bool& busy;
            ~Done() { busy = false; }
        } done{busy_};
        if (next_ < actions_.size()) {
            actions_[next_++](modal);
            return;
        }
        ADD_FAILURE() << "unexpected dialog \"" << modal->windowTitle().toStdString() << "\"";
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
    });
    poll_->start(5);
}

ModalScript::~ModalScript() {
    --g_liveScripts;
}

void WidgetTest::storeList(const char* list, const char* password,
                           const std::map<int, const char*>& keys) {
    TKeySlots plain;
    for (const auto& [number, key] : keys)
        plain[number] = Cp(key);
    const SealedList sealed = SealedListOf(Cp(password), plain);
    store().WriteAllValues(Cp(list), sealed.Password, sealed.Keys);
}

::testing::AssertionResult WidgetTest::storedUnder(const char* list, const char* password,
                                                   const std::map<int, const char*>& keys) {
    const StoredList stored = store().ReadList(Cp(list));
    const auto opened = OpenedList(Cp(password), stored.Password, stored.Keys);
    if (!opened)
        return ::testing::AssertionFailure() << "the password does not open the list";
    for (int n = 1; n <= KeyCount; ++n) {
        const auto known = keys.find(n);
        if (opened->Keys[n] != (known == keys.end() ? "" : Cp(known->second)))
            return ::testing::AssertionFailure() << "key " << n << " differs";
    }
    return ::testing::AssertionSuccess();
}

void WidgetTest::enterSession(const char* list, const char* password,
                              const std::map<int, const char*>& keys) {
    auto& S = SessionState;
    S.ListName = Cp(list);
    S.Password = Cp(password);
    DeriveCipherKey(S.Password);
    for (const auto& [number, key] : keys)
        S.Keys[number] = Cp(key);
    S.FirstNumber = 1;
    S.PageIndex = 1;
}

void KeyPadWidgetTest::SetUp() {
    WidgetTest::SetUp();
    newKeyPad();
}

void KeyPadWidgetTest::TearDown() {
    form.reset();
    WidgetTest::TearDown();
}

void KeyPadWidgetTest::newKeyPad() {
    form.reset();
    form = std::make_unique<TForm1>();
    form->Timer2->stop();
    form->Timer3->stop();
}

QStringList WidgetTest::boxTexts() const {
    QStringList texts;
    for (const ShownBox& box : boxes)
        texts << box.text;
    return texts;
}

ModalScript::Action TypePassword(const QString& text, QStringList* captions) {
    return [text, captions](QWidget* modal) {
        auto* dialog = Expect<TForm2>(modal);
        if (!dialog)
            return;
        if (captions)
            *captions << dialog->windowTitle();
        dialog->Edit1->setText(text);
        dialog->Button1->click();
    };
}

ModalScript::Action TypePassword(const char* utf8, QStringList* captions) {
    return TypePassword(QString::fromUtf8(utf8), captions);
}

ModalScript::Action PickList(const QString& name, std::function<void()> meanwhile) {
    return [name, meanwhile](QWidget* modal) {
        auto* picker = Expect<TForm4>(modal);
        if (!picker)
            return;
        if (meanwhile)
            meanwhile();
        const int stored = picker->ComboBox1->findText(name);
        if (stored >= 0 && name != TForm4::NewListMarker())
            picker->ComboBox1->setCurrentIndex(stored);
        else
            TypeNewListName(*picker, name);
        picker->Button1->click();
    };
}

void TypeNewListName(TForm4& picker, const QString& name) {
    picker.ComboBox1->setCurrentIndex(picker.ComboBox1->count() - 1);
    picker.ComboBox1CloseUp();
    picker.ComboBox1->lineEdit()->setText(name);
}

ModalScript::Action PickStoredList(const QString& name) {
    return [name](QWidget* modal) {
        auto* picker = Expect<TForm4>(modal);
        if (!picker)
            return;
        const int index =
            picker->ComboBox1->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        EXPECT_GE(index, 0) << "the picker does not offer the list by its name";
        picker->ComboBox1->setCurrentIndex(index);
        picker->Button1->click();
    };
}

ModalScript::Action PickNewList(const QString& name) {
    return [name](QWidget* modal) {
        auto* picker = Expect<TForm4>(modal);
        if (!picker)
            return;
        TypeNewListName(*picker, name);
        picker->Button1->click();
    };
}

void EndIfStillOpen(QDialog* dialog, int ms) {
    QTimer::singleShot(ms, dialog, [dialog] {
        if (dialog->isVisible()) {
            ADD_FAILURE() << "\"" << dialog->windowTitle().toStdString() << "\" stayed open";
            dialog->done(QDialog::Rejected);
        }
    });
}

ModalScript::Action PickList(const char* utf8, std::function<void()> meanwhile) {
    return PickList(QString::fromUtf8(utf8), std::move(meanwhile));
}
