/*
 * Steps the password dialogs through the current, new and confirmation prompts. Entered moves
 * prompt_ on and holds the typed new password. A matched confirmation asks the caller to write.
 * Written or Failed then close the sequence through Ended, which wipes the held password.
 */
#include "PasswordAssignment.h"

PasswordAssignment::PasswordAssignment(const SecretText& sessionPassword)
    : sessionPassword_(sessionPassword),
      prompt_(sessionPassword.empty() ? PasswordPrompt::New : PasswordPrompt::Current) {}

AssignmentStep PasswordAssignment::First() const {
    return {.Notice = AssignmentNotice::None, .Ask = prompt_, .Write = false};
}

AssignmentStep PasswordAssignment::Entered(const SecretText& text) {
    // No prompt_ means the sequence has already ended, so Entered after the end, or with an empty
    // text, ends it again without a notice.
    if (!prompt_ || text.empty())
        return Ended();
    switch (*prompt_) {
    case PasswordPrompt::Current:
        if (!(text == sessionPassword_))
            return Ended(AssignmentNotice::CurrentRefused);
        return Next(PasswordPrompt::New, AssignmentNotice::CurrentAccepted);
    case PasswordPrompt::New:
        newPassword_ = text;
        return Next(PasswordPrompt::Confirmation);
    case PasswordPrompt::Confirmation:
        // Only the confirmation is asked again; the new password stands.
        if (!(text == newPassword_))
            return Next(PasswordPrompt::Confirmation, AssignmentNotice::Mismatch);
        // prompt_ stays Confirmation here, so the sequence is open until Written or Failed reports
        // the write's outcome.
        return {.Notice = AssignmentNotice::None, .Ask = std::nullopt, .Write = true};
    }
    return Ended();
}

AssignmentStep PasswordAssignment::Written() {
    return Ended(AssignmentNotice::Assigned);
}

AssignmentStep PasswordAssignment::Failed() {
    return Ended();
}

AssignmentStep PasswordAssignment::Next(PasswordPrompt prompt, AssignmentNotice notice) {
    prompt_ = prompt;
    return {.Notice = notice, .Ask = prompt, .Write = false};
}

AssignmentStep PasswordAssignment::Ended(AssignmentNotice notice) {
    prompt_.reset();
    // Ended runs inside Written, so NewPassword() must be read for the write before Written is
    // called: afterwards it is empty.
    newPassword_.clear();
    return {.Notice = notice, .Ask = std::nullopt, .Write = false};
}
