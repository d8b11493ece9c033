/*
 * Gives the widget tests a fixture and a way to drive modal dialogs. SetUp points the XDG folders
 * at a fresh temporary folder and puts a new store there. It also installs hooks that record each
 * message box, answer it from a queue, fix the clock and turn process ends into exceptions.
 * OnNextModal and ModalScript put actions into one shared ModalSteps. An application-wide event
 * filter sees modal windows being shown and schedules RunStep on the event loop. RunStep runs the
 * script's next action, or else the oldest OnNextModal action, on the open modal window. The Type
 * and Pick helpers build such actions for the password dialog and the list picker.
 */
#include "TestSupport.h"

#include "Cp1251.h"
#include "Ending.h"
#include "KeyListStore.h"
#include "ListCipher.h"
#include "Password.h"
#include "SessionState.h"
#include "Unit2.h"
#include "Unit4.h"
#include "ValueCipher.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sqlite3.h>

void WidgetTest::SetUp() {
    char pattern[] = "/tmp/zvelta-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place; storePath() is then the store file below this folder's
    // orvandeks folder, where the default choice puts the store.
    folder_ = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
    // Session state and the ending are reset before the store is installed, so nothing from an
    // earlier test carries over.
    ResetSessionState();
    Ending().Reset();
    Platform::SetStore(std::make_unique<KeyListStore>(storePath()));
    auto& hooks = Platform::TestHooks();
    // Every box is recorded first. An Ok-only box is answered Ok without using the queue. A Yes/No
    // box takes the front of answers, or Yes when the queue is empty: with answers {No}, two
    // Yes/No boxes get No and then Yes.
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
    // Throwing lets a test catch ProcessEnded and check its status instead of the test binary
    // ending.
    hooks.endProcess = [](int status) { throw ProcessEnded{status}; };
    hooks.wait = [](int) {};
    hooks.fadeOutMs = 0;
}

void WidgetTest::TearDown() {
    // Close any dialog a failed test left open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isModal() && w->isVisible())
            w->hide();
    // The store is dropped before the folder is removed, so its connection is closed before its
    // file is deleted.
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
    // Setting null first closes the old connection before a new one opens the same file.
    Platform::SetStore(nullptr);
    Platform::SetStore(std::make_unique<KeyListStore>(storePath()));
}

void WidgetTest::refuseStoreChanges() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    // Each insert, update or delete on list_values aborts with the message 'disk full'; reads are
    // unaffected.
    const char* triggers = "CREATE TRIGGER refuse_insert BEFORE INSERT ON list_values"
                           " BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                           "CREATE TRIGGER refuse_update BEFORE UPDATE ON list_values"
                           " BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                           "CREATE TRIGGER refuse_delete BEFORE DELETE ON list_values"
                           " BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
    const int rc = sqlite3_exec(db, triggers, nullptr, nullptr, nullptr);
    // The connection is closed before the assertion, because a failing ASSERT returns from the
    // method at once.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
}

namespace {
// The steps waiting for modal windows: the running script's, then those of OnNextModal in the
// order they were given. A modal window's show is seen by an event filter, and its step runs
// from the event loop right after (inside the window's own modal run), so nothing polls.
struct ModalSteps {
    // The live ModalScript, asked for an action before the OnNextModal queue.
    ModalScript* script = nullptr;
    std::deque<std::function<void(QWidget*)>> next;
    // True while an action runs, so that a modal window the action opens is not stepped inside it;
    // RunStep schedules it afterwards.
    bool busy = false;
    // Keeps at most one RunStep waiting in the event loop.
    bool scheduled = false;
    // The modal window last shown: a window's show handler may run the event loop before the
    // window is counted as modal, and the step waits for that.
    QPointer<QWidget> shown;
    // A step acts as a user would, on the active window: it waits for the window system's
    // activation of the modal window, or for kActivationWaitMs where none comes.
    QPointer<QWidget> waitedForActivation;
};
constexpr int kActivationWaitMs = 100;
ModalSteps& Steps() {
    static ModalSteps steps;
    return steps;
}

// ScheduleStep and RunStep call each other.
void RunStep();

// Schedules a step for the open modal window, once.
void ScheduleStep() {
    if (Steps().scheduled)
        return;
    Steps().scheduled = true;
    QTimer::singleShot(0, qApp, RunStep);
}

void RunStep() {
    ModalSteps& steps = Steps();
    // Cleared first, so that this run can schedule the next one.
    steps.scheduled = false;
    QWidget* modal = QApplication::activeModalWidget();
    // The window has been shown but is not yet the active modal widget, so its show handler is
    // still running; try again on the next turn of the loop.
    if (!modal && steps.shown && steps.shown->isVisible()) {
        ScheduleStep(); // still inside its show
        return;
    }
    if (steps.busy || !modal || !modal->isVisible())
        return;
    // Waits once per window: the filter's WindowActivate or a 100 ms timer reschedules. On the
    // second pass waitedForActivation equals modal, so the step runs even if no activation came.
    // The timer is parented to modal, so it is dropped if the window goes away.
    if (!modal->isActiveWindow() && steps.waitedForActivation != modal) {
        steps.waitedForActivation = modal;
        QTimer::singleShot(kActivationWaitMs, modal, [modal] {
            if (Steps().waitedForActivation == modal)
                ScheduleStep();
        });
        return;
    }
    steps.waitedForActivation = nullptr;
    std::function<void(QWidget*)> action;
    if (steps.script)
        action = steps.script->TakeNext();
    // Once the script has no actions left, the OnNextModal queue is used.
    if (!action && !steps.next.empty()) {
        action = std::move(steps.next.front());
        steps.next.pop_front();
    }
    if (!action) {
        if (!steps.script)
            return; // a modal window nobody scripted: the test drives it itself
        // With a script running and no action left, the dialog is reported and closed, so the test
        // does not hang in its modal run.
        ADD_FAILURE() << "unexpected dialog \"" << modal->windowTitle().toStdString() << "\"";
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
        return;
    }
    steps.busy = true;
    action(modal);
    steps.busy = false;
    // A window the step left open, or one it opened meanwhile, gets the next step.
    if (QWidget* open = QApplication::activeModalWidget(); open && open->isVisible())
        ScheduleStep();
}

class ModalShowFilter : public QObject {
protected:
    // Always returns false, so every event still reaches its widget unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget->isWindow() && widget->isModal()) {
            Steps().shown = widget;
            ScheduleStep();
        } else if (event->type() == QEvent::WindowActivate &&
                   widget == Steps().waitedForActivation) {
            ScheduleStep();
        }
        return false;
    }
};

void WatchModalWindows() {
    // Installed once, on first use, and never removed.
    static ModalShowFilter* filter = [] {
        auto* f = new ModalShowFilter;
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
    // Covers a modal window that was already open before the filter was installed or before the
    // step was queued.
    if (QWidget* open = QApplication::activeModalWidget(); open && open->isVisible())
        ScheduleStep();
}

// Two scripts at once would race for the same dialogs.
int g_liveScripts = 0;
} // namespace

void OnNextModal(std::function<void(QWidget* modal)> action, int timeoutMs) {
    // Shared by the step and the timeout, so the timeout knows whether a window took the step.
    auto taken = std::make_shared<bool>(false);
    Steps().next.push_back([action = std::move(action), taken](QWidget* modal) {
        *taken = true;
        action(modal);
    });
    // Only the failure waits: a step that no modal window took in time.
    QTimer::singleShot(timeoutMs, qApp, [taken] {
        if (*taken)
            return;
        // Clears the whole queue, including steps queued after this one.
        Steps().next.clear();
        ADD_FAILURE() << "no modal dialog appeared";
    });
    WatchModalWindows();
}

ModalScript::ModalScript(std::vector<Action> actions) : actions_(std::move(actions)) {
    // Counted even when it fails; the destructor always decrements.
    if (g_liveScripts++ > 0)
        ADD_FAILURE() << "another ModalScript is still running";
    Steps().script = this;
    WatchModalWindows();
}

ModalScript::~ModalScript() {
    --g_liveScripts;
    // Cleared only if still registered, so that a later script's registration is not undone.
    if (Steps().script == this)
        Steps().script = nullptr;
}

// Hands out each action once and moves next_ on, so Left() counts down to zero.
ModalScript::Action ModalScript::TakeNext() {
    if (next_ >= actions_.size())
        return nullptr;
    return actions_[next_++];
}

void WidgetTest::storeList(const char* list, const char* password,
                           const std::map<int, const char*>& keys) {
    TKeySlots plain;
    for (const auto& [number, key] : keys)
        plain[number] = Cp(key);
    WriteListInForm(store(), Cp(list), Cp(password), plain);
}

::testing::AssertionResult WidgetTest::storedUnder(const char* list, const char* password,
                                                   const std::map<int, const char*>& keys) {
    const auto opened = PeekStoredList(store(), Cp(list), Cp(password));
    if (!opened)
        return ::testing::AssertionFailure() << "the password does not open the list";
    // Slots 1 to KeyCount are checked, and slots missing from keys must be empty: with keys
    // {{2,"a"}}, slot 1 must be "" and slot 2 must be "a".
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
    S.CipherParams = DerivedCipherParams(S.Password);
    // The record of the stored list when the password opens it; otherwise one of a list the store
    // does not hold, whose writes are refused as another copy's change.
    OpenOutcome opened;
    // Only StaleListError is taken to mean the list is not stored; other errors reach the test.
    try {
        opened = OpenStoredList(store(), S.ListName, S.Password, Platform::CurrentContext(), {});
    } catch (const StaleListError&) {
        // not stored
    }
    if (opened.List) {
        S.Record = opened.List->Record;
    } else {
        // The record is sealed under the password with the current new-seal parameters and the
        // upper-cased list name.
        const auto master = DeriveKey(S.Password, {NewSealParams(), {}});
        const auto recordKeys = std::make_shared<const RecordKeys>(
            std::move(RecordKeys::FromMaster(master.value()).value()));
        S.Record = {recordKeys, recordKeys->Seal(recordKeys->HeaderFor(NewSealParams(), {}, {}), 1,
                                                 cp1251::Upper(S.ListName), RecordContent{})};
    }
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
    // The form is destroyed while the store and hooks are still installed.
    form.reset();
    WidgetTest::TearDown();
}

void KeyPadWidgetTest::newKeyPad() {
    form.reset();
    // The old pad is gone before the new one is built.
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
        // Expect fails the test, rejects any other dialog and returns null; the action then does
        // nothing.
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
        // findText matches exactly and case-sensitively, and the marker's own text is never
        // selected as a stored list but typed as a new name.
        const int stored = picker->ComboBox1->findText(name);
        if (stored >= 0 && name != TForm4::NewListMarker())
            picker->ComboBox1->setCurrentIndex(stored);
        else
            TypeNewListName(*picker, name);
        picker->Button1->click();
    };
}

void TypeNewListName(TForm4& picker, const QString& name) {
    // The last item is the marker; the close-up handler runs as closing the drop-down would,
    // before the name goes into the line edit.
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
        // EXPECT lets the action go on: with index -1 the selection is cleared and OK is still
        // pressed.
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
    // The timer is parented to the dialog, so it never fires after the dialog is destroyed.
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
