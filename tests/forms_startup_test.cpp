// Start-up of the key pad: the list picker, the four endings, lock stamps.
#include "TestSupport.h"

#include "KeyListStore.h"
#include "SessionState.h"
#include "Unit1.h"

TEST_F(WidgetTest, SmokeBuildsTheKeyPad) {
    TForm1 form;
    EXPECT_EQ(form.width(), 418);
    EXPECT_EQ(form.height(), 116);
}
