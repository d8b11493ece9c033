// The password dialogs' sequence of an assignment or change: which dialog and message follow each
// event, when the new password is written, and what the sequence holds of the passwords.
#include "PasswordAssignment.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Lets gtest print an AssignmentStep when an EXPECT_EQ fails, then checks PasswordAssignment's
// sequence through the events of each table case. Each assignment is built from the session
// password and gives its opening step through First(). Apply then turns each window event into a
// call to Entered, Written or Failed and compares the returned step with the case's expected one,
// in order, so the state built by earlier events decides later answers. The last test checks that
// NewPassword is filled only between the matching confirmation and the write's outcome.
std::ostream& operator<<(std::ostream& out, const AssignmentStep& step) {
    // The notice is printed as its number, so a failure message shows which enumerator differs.
    out << "notice " << static_cast<int>(step.Notice) << ", ask ";
    if (step.Ask)
        out << static_cast<int>(*step.Ask);
    else
        out << "nothing";
    // ", write" appears only when Write is set, so the step that asks for the write stands out in
    // a failure message.
    return out << (step.Write ? ", write" : "");
}

namespace {

using Notice = AssignmentNotice;
using Prompt = PasswordPrompt;

// A step that shows notice and opens the dialog of prompt, or none; or asks for the write.
AssignmentStep Step(Notice notice, std::optional<Prompt> ask = std::nullopt) {
    // Write is always false here; the one step that asks for the write is built by hand in the
    // table test.
    return {.Notice = notice, .Ask = ask, .Write = false};
}

// An event the window reports: a text taken by "OK", or the outcome of the write.
struct Event {
    // Entered carries a typed text; Written and Failed report the outcome of a write the sequence
    // asked for.
    enum { Entered, Written, Failed } kind;
    // Written and Failed events leave the text empty because only Entered passes it on.
    const char* text = "";
};

// Maps each event kind to one call on the assignment and returns its step unchanged for
// comparison.
AssignmentStep Apply(PasswordAssignment& assignment, const Event& event) {
    switch (event.kind) {
    case Event::Entered:
        return assignment.Entered(SecretText(event.text));
    case Event::Written:
        return assignment.Written();
    case Event::Failed:
        return assignment.Failed();
    }
    // A kind outside the three listed gives a default-built step, which matches none of the
    // table's expected steps.
    return {};
}

TEST(PasswordAssignment, AnswersEachEventWithTheNextMessageAndDialog) {
    const AssignmentStep askCurrent = Step(Notice::None, Prompt::Current);
    const AssignmentStep askNew = Step(Notice::None, Prompt::New);
    const AssignmentStep accepted = Step(Notice::CurrentAccepted, Prompt::New);
    const AssignmentStep confirm = Step(Notice::None, Prompt::Confirmation);
    const AssignmentStep mismatch = Step(Notice::Mismatch, Prompt::Confirmation);
    const AssignmentStep write{.Notice = Notice::None, .Ask = std::nullopt, .Write = true};
    const AssignmentStep refused = Step(Notice::CurrentRefused);
    const AssignmentStep assigned = Step(Notice::Assigned);
    // A step with no notice and no prompt is what a failed write returns, and what every event
    // after the end returns.
    const AssignmentStep ended = Step(Notice::None);
    struct Case {
        const char* name;
        // An empty session password makes First ask for a new password directly, as in the first
        // and fifth cases; any other value asks for the current one first.
        const char* sessionPassword;
        AssignmentStep first;
        std::vector<Event> events;
        std::vector<AssignmentStep> steps;
    };
    const Case cases[] = {
        {"first password of a list",
         "",
         askNew,
         {{Event::Entered, "новый"}, {Event::Entered, "новый"}, {Event::Written}},
         {confirm, write, assigned}},
        {"change",
         "старый",
         askCurrent,
         {{Event::Entered, "старый"},
          {Event::Entered, "новый"},
          {Event::Entered, "новый"},
          {Event::Written}},
         {accepted, confirm, write, assigned}},
        {"a wrong current password ends it",
         "старый",
         askCurrent,
         {{Event::Entered, "Старый"}},
         {refused}},
        {"a longer text that begins with the password is wrong",
         "старый",
         askCurrent,
         {{Event::Entered, "старый1"}},
         {refused}},
        {"a mismatch asks for the confirmation alone, letter case counting",
         "",
         askNew,
         {{Event::Entered, "Новый"},
          {Event::Entered, "новый"},
          {Event::Entered, "Новыйй"},
          {Event::Entered, "Новый"},
          {Event::Written}},
         {confirm, mismatch, mismatch, write, assigned}},
        {"the current password typed again as the new one is a change like any",
         "старый",
         askCurrent,
         {{Event::Entered, "старый"},
          {Event::Entered, "старый"},
          {Event::Entered, "старый"},
          {Event::Written}},
         {accepted, confirm, write, assigned}},
        {"a failed write ends it without a message",
         "старый",
         askCurrent,
         {{Event::Entered, "старый"},
          {Event::Entered, "новый"},
          {Event::Entered, "новый"},
          {Event::Failed}},
         {accepted, confirm, write, ended}},
        {"nothing goes on after the end",
         "старый",
         askCurrent,
         {{Event::Entered, "x"}, {Event::Entered, "старый"}},
         {refused, ended}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SecretText sessionPassword(c.sessionPassword);
        PasswordAssignment assignment(sessionPassword);
        EXPECT_EQ(assignment.First(), c.first);
        // ASSERT stops a case whose tables differ in length before steps is indexed past its end.
        ASSERT_EQ(c.events.size(), c.steps.size());
        // Events run in order on the same assignment, so each expected step depends on every event
        // before it.
        for (std::size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(Apply(assignment, c.events[i]), c.steps[i]) << "event " << i;
    }
}

// The write uses the password typed at the "new" prompt; once the sequence ends, written or not,
// the machine holds no copy of it.
TEST(PasswordAssignment, HoldsTheNewPasswordOnlyUntilTheSequenceEnds) {
    const SecretText sessionPassword("старый");
    // Both outcomes run the same three entries: the current password, then the new one, then its
    // confirmation.
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "written" : "failed");
        PasswordAssignment assignment(sessionPassword);
        assignment.Entered(SecretText("старый"));
        assignment.Entered(SecretText("новый"));
        // The confirmation must return the write step; otherwise the NewPassword checks below
        // would test nothing.
        ASSERT_TRUE(assignment.Entered(SecretText("новый")).Write);
        EXPECT_EQ(assignment.NewPassword(), "новый");
        if (written)
            assignment.Written();
        else
            assignment.Failed();
        // After either Written or Failed the held password is empty.
        EXPECT_TRUE(assignment.NewPassword().empty());
    }
}

} // namespace
