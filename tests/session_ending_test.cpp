// What the idle limit does where the program stands, and the count of modal windows that decides
// when an ending session goes on.
#include "SessionEnding.h"

#include <gtest/gtest.h>

namespace {

TEST(IdleLimitStep, DependsOnWhereTheProgramStands) {
    using S = EndingStep;
    struct Case {
        const char* where;
        EndingPlace place; // shown, open modals, password assigned, ending
        EndingStep step;
    };
    const Case cases[] = {
        {"start-up dialog (picker, lock notice, password)", {false, 1, false, false}, S::EndNow},
        {"start-up, a list with a password", {false, 2, true, false}, S::EndNow},
        {"key pad alone, password", {true, 0, true, false}, S::CloseKeyPad},
        {"key pad alone, no password (close query decides)",
         {true, 0, false, false},
         S::CloseKeyPad},
        {"a dialog open over the key pad", {true, 1, true, false}, S::EndModalWindows},
        {"nested dialog and box, no password", {true, 2, false, false}, S::EndModalWindows},
        {"windows ended, the list has its password", {true, 0, true, true}, S::CloseKeyPad},
        {"windows ended, no password", {true, 0, false, true}, S::EndNow},
        {"still unwinding", {true, 1, true, true}, S::EndModalWindows},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdleLimitStep(c.place), c.step) << c.where;
}

TEST(SessionEnding, GoesOnOnlyWhenTheLastModalWindowOfAnEndingSessionCloses) {
    SessionEnding ending;
    EXPECT_TRUE(ending.MayOpenModal());
    ending.ModalOpened();
    ending.ModalOpened();
    EXPECT_FALSE(ending.ModalClosed()); // not ending
    ending.End();
    EXPECT_FALSE(ending.MayOpenModal());
    EXPECT_TRUE(ending.ModalClosed()); // the last one
    EXPECT_EQ(ending.OpenModals(), 0);
}

} // namespace
