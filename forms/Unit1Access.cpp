// The password check at start-up, password assignment and change, and the close query.
#include "Unit1.h"

#include "Ending.h"
#include "EntryCheck.h"
#include "KeyListStore.h"
#include "Password.h"
#include "PasswordAssignment.h"
#include "Platform.h"
#include "SessionState.h"
#include "StoreMessages.h"
#include "Texts.h"
#include "Unit2.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <functional>

namespace {

// Shows the password dialog modally with a caption and an empty field; after "OK" the typed text
// is in SessionState.EnteredText (Cancel never returns). False when the dialog ended without
// "OK": the session is ending, or the dialog was already open.
bool AskPassword(TForm2* dialog, const QString& caption) {
    WipeField(dialog->Edit1);
    dialog->setWindowTitle(caption);
    return RunModal(*dialog) == QDialog::Accepted && !SessionEnded();
}

// Whether to open a list older than this machine last saw it (PutBackOf): "Нет", the default,
// ends the run with nothing written.
bool OpenPutBack(QWidget* owner, const std::string& listName, PutBack putBack) {
    const QString how = putBack == PutBack::OlderForm
                            ? QStringLiteral("\" записан в более старом виде, чем")
                            : QStringLiteral("\" старше, чем");
    const auto answer = Platform::MessageBox(
        owner,
        QStringLiteral("Список ключей \"") + Q(listName) + how +
            QStringLiteral(" при последнем открытии на этом компьютере: возможно, он "
                           "восстановлен из резервной копии.\rОткрыть его?"),
        QStringLiteral("Проверка доступа"), Platform::BoxIcon::Warning, Platform::BoxButtons::YesNo,
        Platform::BoxAnswer::No);
    return answer == Platform::BoxAnswer::Yes && !SessionEnded();
}

// Runs a flow from a dialog's "OK" (TForm2::AcceptStep), which must not throw: what the flow
// throws is kept for the caller, which throws it once the dialog has closed.
std::exception_ptr FailureOf(const std::function<void()>& flow) {
    try {
        flow();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Wipes the typed text when the step that used it ends, however it ends.
struct TypedTextsWiped {
    ~TypedTextsWiped() { SessionState.EnteredText.clear(); }
};

QString PromptCaption(PasswordPrompt prompt) {
    switch (prompt) {
    case PasswordPrompt::Current:
        return QStringLiteral("Ввод действующего пароля");
    case PasswordPrompt::New:
        return QStringLiteral("Ввод нового пароля");
    case PasswordPrompt::Confirmation:
        return QStringLiteral("Подтверждение пароля");
    }
    return {};
}

void ShowAssignmentNotice(QWidget* owner, AssignmentNotice notice) {
    const auto setCaption = QStringLiteral("Установка пароля");
    switch (notice) {
    case AssignmentNotice::None:
        return;
    case AssignmentNotice::CurrentRefused:
        Platform::MessageBox(owner, QStringLiteral("Действующий пароль не принят!"), setCaption,
                             Platform::BoxIcon::Error);
        return;
    case AssignmentNotice::CurrentAccepted:
        Platform::MessageBox(owner,
                             QStringLiteral("Действующий пароль принят.\r'OK' для смены пароля."),
                             setCaption, Platform::BoxIcon::Information);
        return;
    case AssignmentNotice::Mismatch:
        Platform::MessageBox(owner, QStringLiteral("Новый пароль не совпадает с подтверждением!"),
                             setCaption, Platform::BoxIcon::Error);
        return;
    case AssignmentNotice::Assigned:
        Platform::MessageBox(owner, QStringLiteral("Пароль успешно установлен"),
                             QStringLiteral("Проверка доступа"), Platform::BoxIcon::Information);
        return;
    }
}

} // namespace

void TForm1::OnPassword() {
    auto& S = SessionState;
    // Three attempts per run: wrong, wrong, then right or locked.
    for (;;) {
        // Read once the password is typed, and the keys with it: another copy may have changed
        // the password while the dialog was open, and the keys deciphered must be the ones
        // stored under the password checked. Again at every attempt. The key is derived from
        // the password here and only here, never before a password is typed, while the dialog
        // stays on screen. A list that another copy deleted meanwhile is not made anew: the run
        // ends saying so, and writes nothing.
        // A list older than this machine remembers it opens only once the user agrees. A
        // damaged list, or a derivation without its memory, ends the start-up (FormCreate) and
        // counts no attempt.
        OpenOutcome opened;
        const TypedTextsWiped wipeTyped;
        std::exception_ptr failure;
        {
            // A fresh dialog each time, so it always shows its own caption and both buttons.
            TForm2 dialog(this);
            dialog.AcceptStep = [&] {
                Label2->clear();
                failure = FailureOf([&] {
                    opened =
                        OpenStoredList(Platform::Store(), S.ListName, S.EnteredText,
                                       Platform::CurrentContext(&dialog), [this](PutBack putBack) {
                                           return OpenPutBack(this, SessionState.ListName, putBack);
                                       });
                });
            };
            // Nothing was checked, or the session ended before the check was done: nothing is
            // written.
            if (RunModal(dialog) != QDialog::Accepted)
                Platform::EndProcessNow();
        }
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const StaleListError& error) {
            Platform::MessageBox(this, StoreErrorText(error), QStringLiteral("Проверка доступа"),
                                 Platform::BoxIcon::Error);
            Platform::EndProcessNow();
        }
        if (opened.Result == OpenOutcome::Result::Declined)
            Platform::EndProcessNow();
        if (opened.List) {
            S.Password = std::move(opened.List->List.Password);
            S.CipherParams = opened.List->List.Params;
            S.Keys = std::move(opened.List->List.Keys);
            S.Record = std::move(opened.List->Record);
            return;
        }

        WrongPassword wrong = AfterWrongPassword(S.AttemptsLeft, S.AttemptsMessage);
        S.AttemptsLeft = wrong.AttemptsLeft;
        S.AttemptsMessage = std::move(wrong.AttemptsMessage);
        if (wrong.LockOut) {
            try {
                Platform::Store().WriteLockStamp(
                    S.ListName, LockStampFrom(Platform::Now(), Platform::DecimalSeparator()));
            } catch (const StoreError& error) {
                // No lock could be set, so no lockout is announced; the run still ends here, as
                // the key pad must never open without a verified password.
                Platform::ShowErrorReport(this, StoreErrorText(error));
                Platform::EndProcessFailed();
            }
            Platform::MessageBox(
                this,
                QStringLiteral("Попытки ввода пароля исчерпаны!\rСписок ключей \"") +
                    Q(S.ListName) + QStringLiteral("\" заблокирован на 10 минут!"),
                QStringLiteral("Проверка доступа"), Platform::BoxIcon::Error);
            Platform::EndProcessNow();
        }
        Platform::MessageBox(
            this, QStringLiteral("Пароль неверен! Доступ запрещен!\r") + Q(S.AttemptsMessage),
            QStringLiteral("Проверка доступа"), Platform::BoxIcon::Error);
    }
}

void TForm1::N4Click() {
    // The program-wide password dialog exists only once start-up is over.
    // Never a second assignment inside a running one.
    if (!Form2 || assigning_)
        return;
    assigning_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{assigning_};
    const TypedTextsWiped wipeTyped;
    auto& S = SessionState;

    // What the session holds of the list as it is, before the new password is typed.
    SessionList current{{S.Password, S.CipherParams, {}}, S.Record};
    PasswordAssignment assignment(S.Password);
    AssignmentStep step = assignment.First();

    // The keys are sealed anew as the store holds them at the moment of the write, so that a key
    // another copy stored meanwhile is kept; the store refuses when that copy changed the
    // password. Written from the confirmation's "OK" when it matches, while the dialog stays on
    // screen through the derivation of the new key.
    SessionList changed;
    std::exception_ptr failure;
    Form2->AcceptStep = [&] {
        step = assignment.Entered(S.EnteredText);
        if (!step.Write)
            return;
        failure = FailureOf([&] {
            changed = ChangeListPassword(Platform::Store(), S.ListName, current,
                                         assignment.NewPassword(), Platform::CurrentContext(Form2));
        });
        step = failure ? assignment.Failed() : assignment.Written();
    };
    struct StepDone {
        ~StepDone() { Form2->AcceptStep = nullptr; }
    } stepDone;

    // A session that ends meanwhile ends the sequence with the list's password as it was.
    while (step.Ask) {
        Form2->Button2->setVisible(true);
        if (!AskPassword(Form2, PromptCaption(*step.Ask)))
            return;
        // The store still holds the list under the previous password (the write is all or
        // nothing), and so does memory: the seal and cipher values are taken only from a written
        // list, or later key writes would be sealed under a password the list does not have.
        if (failure)
            std::rethrow_exception(failure);
        if (step.Notice == AssignmentNotice::Assigned)
            break;
        if (step.Notice != AssignmentNotice::None) {
            ShowAssignmentNotice(this, step.Notice);
            if (SessionEnded())
                return;
        }
    }
    if (step.Notice != AssignmentNotice::Assigned)
        return;

    // The previous password and keys go: the keys are wiped as soon as the last holder lets
    // them go.
    current = {};
    S.Password = std::move(changed.List.Password);
    S.CipherParams = changed.List.Params;
    S.Record = std::move(changed.Record);
    Form2->Button2->hide();
    ShowAssignmentNotice(this, step.Notice);
    // Stored and announced; the key pad closes now, the new password is in memory already.
    if (SessionEnded())
        return;

    // Memory follows what was written, not what this copy held before.
    S.Keys = std::move(changed.List.Keys);
    WipeField(Edit1);
}

void TForm1::FormCloseQuery(bool& CanClose) {
    // While the password is being assigned, or once the session is ending, the close asks
    // nothing: a second assignment never starts inside the first.
    if (assigning_ || SessionEnded()) {
        if (assigning_ || SessionState.Password.empty())
            CanClose = false;
        return;
    }
    if (SessionState.Password.empty()) {
        Platform::MessageBox(
            this,
            QStringLiteral(
                "ВНИМАНИЕ!!!\rДля последующего запуска программы необходимо установить пароль!"),
            QStringLiteral("Контроль доступа"), Platform::BoxIcon::Warning);
        if (!SessionEnded())
            PerformClick(N4, &TForm1::N4Click);
    }
    if (SessionState.Password.empty() || SessionEnded())
        CanClose = false;
}
