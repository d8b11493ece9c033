#pragma once
// Shared fixture of the widget tests: a fresh store in a temporary folder, scripted message
// boxes, a settable clock, and process ends that a test can catch.

#include "Cp1251.h"
#include "Platform.h"
#include "Unit1.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class QTimer;
class TForm4;
class QWidget;
class KeyListStore;

// Thrown by the test hook where the program would end the process at once.
struct ProcessEnded {
    int status = 0;
};

struct ShownBox {
    QString text;
    QString caption;
    Platform::BoxIcon icon;
    Platform::BoxButtons buttons;
    // The answer Enter gives (Yes/No boxes).
    Platform::BoxAnswer defaultAnswer;
};

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers for the next Yes/No boxes, in order; Yes when none is queued.
    std::deque<Platform::BoxAnswer> answers;
    // Every box shown, in order.
    std::vector<ShownBox> boxes;
    // Run when a box is shown (after it is recorded), e.g. to act while it is "open".
    std::function<void(const ShownBox&)> onBox;
    // The clock the program sees (a day count).
    double now = 46000.5;

    KeyListStore& store();
    std::string storePath() const;
    // Replaces the store by a fresh connection to the same file.
    void reopenStore();
    // From now on the store refuses every change of a list's values (as a full disk would);
    // reads still work.
    void refuseStoreChanges();
    // The texts of the boxes shown, in order.
    QStringList boxTexts() const;
    // Stores a list as the program writes it: the password, and the keys by number, enciphered
    // and sealed under it (UTF-8 texts).
    void storeList(const char* list, const char* password, const std::map<int, const char*>& keys);
    // The session as a successful start-up leaves it on that list: password, cipher key and
    // plain keys, on the first page; the seal of the stored list when the password opens it.
    void enterSession(const char* list, const char* password,
                      const std::map<int, const char*>& keys);
    // Whether the stored list opens with password and holds exactly keys (UTF-8 texts), and if
    // not, what differs.
    ::testing::AssertionResult storedUnder(const char* list, const char* password,
                                           const std::map<int, const char*>& keys);

private:
    std::string folder_;
};

// A key pad made for the test, its running title (Timer2) and idle countdown (Timer3) stopped:
// a test ticks them by calling their handlers, or starts them where it means to.
class KeyPadWidgetTest : public WidgetTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new key pad in place of the last one, as a new run of the program makes it.
    void newKeyPad();

public: // tables of cases reach it through the fixture
    std::unique_ptr<TForm1> form;
};

// Runs action on the next modal dialog once it is open: its show is seen by an event filter and
// the action runs from the dialog's own modal run, so that a test can drive a dialog that the
// code under test shows with exec(). Fails the test when no modal dialog took it in timeoutMs.
void OnNextModal(std::function<void(QWidget* modal)> action, int timeoutMs = 5000);

// Drives the modal dialogs that the code under test opens with exec(), one action per dialog in
// order, each run as soon as its dialog is shown; an action that leaves its dialog open hands
// that same dialog to the next action. A modal dialog beyond the last action fails the test and
// is closed. Stops when destroyed.
class ModalScript {
public:
    using Action = std::function<void(QWidget* modal)>;
    explicit ModalScript(std::vector<Action> actions);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    // Actions that have not run yet.
    std::size_t Left() const { return actions_.size() - next_; }
    // The next action, or none when all have run.
    Action TakeNext();

private:
    std::vector<Action> actions_;
    std::size_t next_ = 0;
};

// The open modal dialog as the kind a step expects; any other dialog fails the test and is
// closed, so that the run goes on.
template <class Dialog> Dialog* Expect(QWidget* modal) {
    auto* dialog = dynamic_cast<Dialog*>(modal);
    if (!dialog) {
        ADD_FAILURE() << "unexpected dialog \"" << modal->windowTitle().toStdString() << "\"";
        static_cast<QDialog*>(modal)->done(QDialog::Rejected);
    }
    return dialog;
}

// Types text into the password dialog that is open and presses "OK"; adds the dialog's caption
// to `captions` when given.
ModalScript::Action TypePassword(const QString& text, QStringList* captions = nullptr);
ModalScript::Action TypePassword(const char* utf8, QStringList* captions = nullptr);

// In the picker: the marker item chosen and name typed into the box, as a new list's name.
void TypeNewListName(TForm4& picker, const QString& name);

// Picks a stored list from the box by exactly this name; fails the test when it is not offered.
ModalScript::Action PickStoredList(const QString& name);
// Names a new list after the marker item, whether or not a list of that name is stored.
ModalScript::Action PickNewList(const QString& name);
// Picks a list in the picker: a stored one from the box, a new one typed after the marker item.
// Runs `meanwhile`, when given, while the picker is still open.
ModalScript::Action PickList(const QString& name, std::function<void()> meanwhile = nullptr);
ModalScript::Action PickList(const char* utf8, std::function<void()> meanwhile = nullptr);

// Fails the test and ends the dialog's modal run should it still be open after `ms`, so that a
// run that should have ended by itself does not hang the test.
void EndIfStillOpen(QDialog* dialog, int ms = 3000);
