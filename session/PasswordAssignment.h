#pragma once
// The password dialogs' sequence when a list's password is assigned or changed, as a small state
// machine the key pad drives: the window reports what happened in its dialog (a password taken,
// the new password written or not, the dialog left), and the machine answers with the message to
// show and the dialog to open next, or asks for the write. The current password is checked
// against the one in memory; the new one is held here until it is confirmed and written, so the
// session's password changes only with a written list.

#include "SecretText.h"

#include <optional>

// The password dialog's three captions.
enum class PasswordPrompt {
    Current,      // "Ввод действующего пароля"
    New,          // "Ввод нового пароля"
    Confirmation, // "Подтверждение пароля"
};

// The message shown once the dialog has closed, before the next one opens.
enum class AssignmentNotice {
    None,
    CurrentRefused, // "Действующий пароль не принят!"
    CurrentAccepted, // "Действующий пароль принят.\r'OK' для смены пароля."
    Mismatch, // "Новый пароль не совпадает с подтверждением!"
    Assigned, // "Пароль успешно установлен"
};

struct AssignmentStep {
    AssignmentNotice Notice = AssignmentNotice::None;
    // The dialog to open after the notice; none ends the sequence.
    std::optional<PasswordPrompt> Ask;
    // Derive the new password's key and write the list now, while the confirmation's dialog is
    // still on screen; the outcome comes back as Written or Failed.
    bool Write = false;
    bool operator==(const AssignmentStep&) const = default;
};

class PasswordAssignment {
public:
    // sessionPassword is the password in memory (empty for a list without one); it must outlive
    // the machine.
    explicit PasswordAssignment(const SecretText& sessionPassword);

    // The first dialog: the current password when the list has one, else the new one.
    AssignmentStep First() const;
    // "OK" in the dialog of the current prompt with a non-empty text.
    AssignmentStep Entered(const SecretText& text);
    // The write that Entered asked for stored the list under NewPassword().
    AssignmentStep Written();
    // The write failed: the list and memory keep the password they had.
    AssignmentStep Failed();

    // The password typed at the "new" prompt, until the sequence ends (then wiped).
    const SecretText& NewPassword() const { return newPassword_; }

private:
    AssignmentStep Next(PasswordPrompt prompt, AssignmentNotice notice = AssignmentNotice::None);
    AssignmentStep Ended(AssignmentNotice notice = AssignmentNotice::None);

    const SecretText& sessionPassword_;
    SecretText newPassword_;
    std::optional<PasswordPrompt> prompt_;
};
