// The key pad's pages and buttons, the key field with its mask, and the clipboard.
#include "TestSupport.h"

#include "Look.h"
#include "SessionState.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using Handler = void (TForm1::*)();

// Seeded into the clipboard before every test, so a test can tell whether a press wrote anything:
// if the clipboard still holds this text afterwards, nothing was copied.
const QString kHeldBefore = QStringLiteral("what another program copied");
// The character the masked key field is expected to show in place of each character of the key.
const QChar kBullet(0x2022);

// Starts every test on page 1 of the form that KeyPadWidgetTest builds, with the clipboard holding
// kHeldBefore.
class KeyPadTest : public KeyPadWidgetTest {
protected:
    // The base set-up runs first so that the form exists before the page command and the clipboard
    // text are applied to it.
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        // Puts page 1 in place, so button captions and SessionState.FirstNumber start from a known
        // page.
        form->N12Click();
        QGuiApplication::clipboard()->setText(kHeldBefore);
    }

    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

    // Button captions 1 to 10 in order, so they can be compared with a page's expected list in one
    // check.
    QStringList Captions() const {
        QStringList captions;
        for (int n = 1; n <= 10; ++n)
            captions << form->SpeedButton(n)->text();
        return captions;
    }

    // "F" for a flat button, "R" for a raised one, buttons 1 to 10.
    QString Looks() const {
        // For example, "RFRFFFFFFR" means buttons 1, 3 and 10 are raised and the rest flat.
        QString looks;
        for (int n = 1; n <= 10; ++n)
            looks += form->SpeedButton(n)->autoRaise() ? QLatin1Char('F') : QLatin1Char('R');
        return looks;
    }

    // Where Label2 ends on the right, and whether its caption fits into it.
    int Label2Right() const { return form->Label2->x() + form->Label2->width(); }
    // True when the label is at least as wide as its caption's horizontal advance in its own font,
    // so the number is not clipped.
    bool Label2Fits() const {
        return form->Label2->width() >=
               form->Label2->fontMetrics().horizontalAdvance(form->Label2->text());
    }
};

// Each page's first number is (page - 1) * 10 + 1; page 4 gives 31, so its captions run 31 to 40,
// and page 1 shows "1", not "01".
TEST_F(KeyPadTest, EachPageNumbersItsButtonsWithoutLeadingZeros) {
    struct Case {
        Handler command;
        int page;
        int firstNumber;
        QStringList captions;
    };
    // Out of order on purpose: a page's numbering must not depend on the page before.
    const Case cases[] = {
        {&TForm1::N401Click, 4, 31, {"31", "32", "33", "34", "35", "36", "37", "38", "39", "40"}},
        {&TForm1::N101Click, 2, 11, {"11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}},
        {&TForm1::N12Click, 1, 1, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {&TForm1::N201Click, 3, 21, {"21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}},
    };
    // The cases run in page order 4, 2, 1, 3, so each expected list is checked after a page other
    // than the one just before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        (form.get()->*c.command)();
        EXPECT_EQ(SessionState.PageIndex, c.page);
        EXPECT_EQ(SessionState.FirstNumber, c.firstNumber);
        EXPECT_EQ(Captions(), c.captions);
    }
}

// Keys are indexed by slot across all pages: slots 1, 3 and 10 are buttons 1, 3 and 10 of page 1,
// slot 12 is button 2 of page 2, slot 40 is button 10 of page 4, and page 3 has no keys.
TEST_F(KeyPadTest, ButtonsOfEmptySlotsAreFlatOnEveryPage) {
    SessionState.Keys[1] = "a";
    // A key of only blanks counts as set, so button 3 of page 1 is raised.
    SessionState.Keys[3] = " "; // only blanks: a set key
    SessionState.Keys[10] = "z";
    SessionState.Keys[12] = "b";
    SessionState.Keys[40] = "x";
    struct Case {
        Handler command;
        QString looks;
    };
    const Case cases[] = {
        {&TForm1::N12Click, "RFRFFFFFFR"},  {&TForm1::N101Click, "FRFFFFFFFF"},
        {&TForm1::N201Click, "FFFFFFFFFF"}, {&TForm1::N401Click, "FFFFFFFFFR"},
        {&TForm1::N12Click, "RFRFFFFFFR"}, // raised again after a page of flat buttons
    };
    for (const Case& c : cases) {
        (form.get()->*c.command)();
        EXPECT_EQ(Looks(), c.looks) << "page " << SessionState.PageIndex;
    }
    // Flat buttons stay usable.
    for (int n = 1; n <= 10; ++n)
        EXPECT_TRUE(form->SpeedButton(n)->isEnabled());
}

// Choosing page 2 again must not keep the earlier reveal; it clears the field and label and
// redraws from the current keys.
TEST_F(KeyPadTest, ChoosingTheCurrentPageAgainEmptiesFieldAndLabelAndRedrawsTheButtons) {
    SessionState.Keys[15] = "fifteen";
    form->N101Click();
    form->SpeedButtonClick(5);
    ASSERT_EQ(form->Edit1->text(), "fifteen");
    ASSERT_EQ(form->Label2->text(), "15-");

    // Stored after page 2 was first drawn, so button 2 being raised in the final check proves the
    // buttons were redrawn, not left as they were.
    SessionState.Keys[12] = "stored meanwhile";
    form->N101Click();
    EXPECT_EQ(SessionState.PageIndex, 2);
    EXPECT_EQ(form->Edit1->text(), "");
    EXPECT_EQ(form->Label2->text(), "");
    EXPECT_EQ(Looks(), "FRFFRFFFFF");
}

// Every slot 1 to 40 holds "key N", so each press can be checked against the slot it should read.
TEST_F(KeyPadTest, APressShowsAndCopiesTheKeyOfItsSlotOnThePage) {
    for (int number = 1; number <= 40; ++number)
        SessionState.Keys[number] = "key " + std::to_string(number);
    // Indexed by page - 1, matching the columns of the slot table below.
    const Handler pageCommands[4] = {&TForm1::N12Click, &TForm1::N101Click, &TForm1::N201Click,
                                     &TForm1::N401Click};
    // Button N on each page (columns: pages 1 to 4).
    const int slots[10][4] = {{1, 11, 21, 31}, {2, 12, 22, 32}, {3, 13, 23, 33}, {4, 14, 24, 34},
                              {5, 15, 25, 35}, {6, 16, 26, 36}, {7, 17, 27, 37}, {8, 18, 28, 38},
                              {9, 19, 29, 39}, {10, 20, 30, 40}};
    for (int page = 1; page <= 4; ++page) {
        (form.get()->*pageCommands[page - 1])();
        for (int button = 1; button <= 10; ++button) {
            // For example, page 3, button 4 reads slot 23.
            const int slot = slots[button - 1][page - 1];
            SCOPED_TRACE(testing::Message() << "page " << page << ", button " << button);
            form->SpeedButtonClick(button);
            const QString key = QStringLiteral("key %1").arg(slot);
            EXPECT_EQ(form->Edit1->text(), key);
            EXPECT_EQ(form->Edit1->selectedText(), key);
            EXPECT_EQ(Clipboard(), key);
            EXPECT_EQ(SessionState.SelectedNumber, std::to_string(slot));
            EXPECT_EQ(form->Label2->text(), QStringLiteral("%1-").arg(slot));
            // The label's right edge stays at 249 whatever the width of its number, whether "1-"
            // or "40-".
            EXPECT_EQ(Label2Right(), 249);
            EXPECT_TRUE(Label2Fits());
        }
    }
}

// A second press of the same button copies again, even after other text has replaced the key in
// the clipboard.
TEST_F(KeyPadTest, EachPressCopiesAgain) {
    SessionState.Keys[2] = "twice";
    form->SpeedButtonClick(2);
    QGuiApplication::clipboard()->setText(kHeldBefore);
    form->SpeedButtonClick(2);
    EXPECT_EQ(Clipboard(), "twice");
}

// Blanks around the key are kept in the field and in the clipboard, and masking replaces each
// character, blanks included.
TEST_F(KeyPadTest, AMaskedKeyShowsOneBulletPerCharacterWhileTheClipboardGetsItInClear) {
    const std::string key = "  s3cr\xc5\xf2 "; // blanks around it and two Cyrillic letters
    SessionState.Keys[7] = key;
    // Masking is on before any command is used.
    ASSERT_TRUE(form->N7->isChecked());
    form->SpeedButtonClick(7);
    // The stored bytes are expected to come out in the field and the clipboard as this text.
    const QString plain = QStringLiteral("  s3crЕт ");
    EXPECT_EQ(form->Edit1->text(), plain);
    // One bullet per QString character: plain has 9 characters, so nine bullets are shown.
    EXPECT_EQ(form->Edit1->displayText(), QString(plain.size(), kBullet));
    EXPECT_EQ(Clipboard(), plain);
    // Screen readers are not told the key either.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(form->Edit1);
    ASSERT_NE(reader, nullptr);
    // Both the accessible value and the text interface's character range are checked, since a
    // screen reader may read either.
    EXPECT_FALSE(reader->text(QAccessible::Value).contains(QStringLiteral("s3cr")));
    EXPECT_FALSE(reader->textInterface()->text(0, plain.size()).contains(QStringLiteral("s3cr")));
}

// The clipboard must carry exactly two formats: the plain key and a marker format whose data is
// "secret".
TEST_F(KeyPadTest, TheClipboardGetsPlainTextMarkedSecretAndNothingElse) {
    SessionState.Keys[1] = "k1";
    form->SpeedButtonClick(1);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    QStringList formats = data->formats();
    // Sorted so that the order in which the formats were added does not matter.
    formats.sort();
    EXPECT_EQ(formats, QStringList({"text/plain", "x-kde-passwordManagerHint"}));
    EXPECT_EQ(data->text(), "k1");
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
}

// With copying off, a press still shows and selects the key; only the N8 command then writes it to
// the clipboard.
TEST_F(KeyPadTest, WithCopyUntickedAPressShowsTheKeyButCopyOnDemandStillCopies) {
    SessionState.Keys[9] = "nine";
    form->CheckBox1->setChecked(false);
    form->SpeedButtonClick(9);
    EXPECT_EQ(form->Edit1->text(), "nine");
    EXPECT_EQ(form->Edit1->selectedText(), "nine");
    EXPECT_EQ(Clipboard(), kHeldBefore);

    form->N8Click();
    EXPECT_EQ(Clipboard(), "nine");
}

// An empty slot still numbers the label and SessionState.SelectedNumber, but it clears the field
// and copies nothing.
TEST_F(KeyPadTest, AnEmptySlotEmptiesTheFieldAndLeavesTheClipboardAlone) {
    SessionState.Keys[4] = "four";
    form->SpeedButtonClick(4);
    // Reset so that the checks below measure only the press of the empty slot.
    QGuiApplication::clipboard()->setText(kHeldBefore);

    form->SpeedButtonClick(6);
    EXPECT_EQ(form->Edit1->text(), "");
    EXPECT_EQ(form->Label2->text(), "6-");
    EXPECT_EQ(SessionState.SelectedNumber, "6");
    EXPECT_EQ(Clipboard(), kHeldBefore);

    // With the field empty, copy on demand leaves the clipboard as it was.
    form->N8Click();
    EXPECT_EQ(Clipboard(), kHeldBefore);
}

// N8 copies the whole text with its blanks and then selects all of it, whatever part was selected
// before.
TEST_F(KeyPadTest, CopyOnDemandTakesTheWholeTextWhateverIsSelected) {
    form->Edit1->setText(QStringLiteral("  typed text  "));
    // Selects "yped", four characters from index 3, so a copy of just the selection would differ.
    form->Edit1->setSelection(3, 4);
    form->N8Click();
    EXPECT_EQ(Clipboard(), "  typed text  ");
    EXPECT_EQ(form->Edit1->selectedText(), "  typed text  ");
}

// N7 only toggles how the field is displayed: the field's text and the clipboard stay unchanged
// through both switches.
TEST_F(KeyPadTest, MaskingSwitchesOffAndOnWithoutCopyingOrChangingTheText) {
    SessionState.Keys[3] = "three";
    form->SpeedButtonClick(3);
    QGuiApplication::clipboard()->setText(kHeldBefore);

    form->N7Click();
    EXPECT_FALSE(form->N7->isChecked());
    EXPECT_EQ(form->Edit1->displayText(), "three");

    form->N7Click();
    EXPECT_TRUE(form->N7->isChecked());
    EXPECT_EQ(form->Edit1->displayText(), QString(5, kBullet));

    EXPECT_EQ(form->Edit1->text(), "three");
    EXPECT_EQ(Clipboard(), kHeldBefore);
}

// With masking switched off, a press shows the key plainly and still copies it.
TEST_F(KeyPadTest, UnmaskedAPressShowsTheKeyPlainly) {
    SessionState.Keys[5] = "five";
    form->N7Click();
    form->SpeedButtonClick(5);
    EXPECT_EQ(form->Edit1->displayText(), "five");
    EXPECT_EQ(Clipboard(), "five");
}

// In edit mode, button 4 of page 2 updates the number to slot 14, but the typed text stays and
// nothing is copied.
TEST_F(KeyPadTest, InEditModeAPressNumbersTheLabelButNeitherRevealsNorCopies) {
    SessionState.Keys[14] = "stored";
    form->N101Click();
    form->N5->setChecked(true);
    form->Edit1->setText(QStringLiteral("typed"));
    // Queued in case edit mode asks a question; the checks hold whether or not a box appears.
    answers.push_back(Platform::BoxAnswer::No); // should edit mode ask, the answer is no
    form->SpeedButtonClick(4);
    EXPECT_EQ(SessionState.SelectedNumber, "14");
    EXPECT_EQ(form->Label2->text(), "14-");
    EXPECT_EQ(form->Edit1->text(), "typed");
    EXPECT_EQ(Clipboard(), kHeldBefore);
}

// Focus can only be checked on a shown, active window, so the test waits for both first.
TEST_F(KeyPadTest, ARevealFocusesTheFieldWhileCopyOnDemandLeavesTheFocus) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Lets pending activation events run before focus is moved.
    QApplication::processEvents();
    SessionState.Keys[1] = "one";

    form->CheckBox1->setFocus();
    form->SpeedButtonClick(1);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);

    form->CheckBox1->setFocus();
    form->N8Click();
    EXPECT_EQ(QApplication::focusWidget(), form->CheckBox1);
}

// The caption is set directly, as another view might do, to show that the label's alignment
// follows any caption, not only a press.
TEST_F(KeyPadTest, Label2EndsAtTheFieldWhoeverSetsItsCaption) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    // A page change leaves it empty; the list view then sets a number of its own.
    form->N12Click();
    form->Label2->setText(QStringLiteral("38-"));
    // Lets any deferred re-layout run before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(Label2Right(), 249);
    EXPECT_TRUE(Label2Fits());
    EXPECT_EQ(form->Label2->y(), 83);
}

TEST_F(KeyPadTest, TheWindowAndItsControlsSitWhereTheLayoutPutsThem) {
    EXPECT_EQ(form->size(), QSize(418, 116));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);

    // Two rows of five buttons of one size from the window's top left corner, each sharing its
    // border line with its neighbours.
    const QSize buttonSize = form->SpeedButton1->size();
    // Neighbouring buttons share a border line, so each step is one pixel less than the button
    // size: 80 across and 32 down.
    EXPECT_EQ(buttonSize, QSize(81, 33));
    for (int n = 1; n <= 10; ++n) {
        const QRect button = form->SpeedButton(n)->geometry();
        SCOPED_TRACE(n);
        EXPECT_EQ(button.size(), buttonSize);
        // For example, button 7 has (7 - 1) % 5 = 1 and (7 - 1) / 5 = 1, so it sits at (8 + 80, 8
        // + 32) = (88, 40).
        EXPECT_EQ(button.topLeft(), QPoint(8 + (n - 1) % 5 * (buttonSize.width() - 1),
                                           8 + (n - 1) / 5 * (buttonSize.height() - 1)));
    }
    // Below them, left to right: the countdown, the key's number and the field; the list's
    // panel covers the buttons with its box inside it.
    const QRect lastRow = form->SpeedButton10->geometry();
    // Each of these must start below the last button row and end inside the window's height.
    for (QWidget* below : {static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->Label3),
                           static_cast<QWidget*>(form->Edit1)}) {
        SCOPED_TRACE(below->objectName().toStdString());
        EXPECT_GT(below->y(), lastRow.bottom());
        EXPECT_LE(below->geometry().bottom(), form->height() - 1);
    }
    EXPECT_LT(form->Label3->geometry().right(), form->Label1->x());
    EXPECT_EQ(form->Edit1->geometry().right(), lastRow.right());
    EXPECT_EQ(form->Edit1->size(), QSize(161, 25));
    EXPECT_TRUE(form->Panel2->geometry().contains(form->ComboBox1->geometry()));
    EXPECT_EQ(form->Panel2->x(), 8);
    EXPECT_EQ(form->Panel2->geometry().right(), lastRow.right());
    // The check box may grow to the right so that its text is never cut, but not under Edit1;
    // its width is settled when the key pad is first shown.
    form->show();
    // Read only after show, because the check box's width is settled then.
    const QRect box = form->CheckBox1->geometry();
    EXPECT_EQ(box.topLeft(), QPoint(8, 79));
    EXPECT_EQ(box.height(), 17);
    EXPECT_GE(box.width(), std::max(209, form->CheckBox1->sizeHint().width()));
    // The last row ends at 8 + 4 * 80 + 81 - 1 = 408 and Edit1 is 161 wide, so Edit1 starts at
    // 248; the check box must end left of it.
    EXPECT_LT(box.right(), 248);

    for (int n = 1; n <= 10; ++n) {
        const QToolButton* button = form->SpeedButton(n);
        // Compared through LayoutFace rather than against a literal name, so the check follows the
        // face the layout maps this family to.
        EXPECT_EQ(button->font().family(), LayoutFace("Courier New"));
        EXPECT_EQ(button->font().pixelSize(), 16);
        EXPECT_TRUE(button->font().bold());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->iconSize(), QSize(48, 25));
        // The buttons never take keyboard focus.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
    for (const QWidget* w :
         {static_cast<QWidget*>(form->Edit1), static_cast<QWidget*>(form->Label2)}) {
        EXPECT_EQ(w->font().family(), LayoutFace("Courier New"));
        EXPECT_EQ(w->font().pixelSize(), 16);
        EXPECT_TRUE(w->font().bold());
    }

    EXPECT_TRUE(form->Edit1->isReadOnly());
    // A Base colour equal to the Button colour makes the read-only field take the button
    // background.
    EXPECT_EQ(form->Edit1->palette().color(QPalette::Base),
              form->Edit1->palette().color(QPalette::Button));
    // The field's standard context menu is replaced by one the form handles itself.
    EXPECT_EQ(form->Edit1->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->CheckBox1->text(), "Данные  копировать в буфер обмена");
    // The list's panel and box are hidden at start, and masking is on.
    EXPECT_TRUE(form->Label1->isHidden());
    EXPECT_TRUE(form->Panel2->isHidden());
    EXPECT_TRUE(form->ComboBox1->isHidden());
    EXPECT_TRUE(form->N7->isChecked());
}

} // namespace

// The layouts' families are drawn with the faces that stand in for them: a face missing from
// the machine or misnamed in the table would fall back to whatever fontconfig picks.
TEST(LayoutFaces, EachFontIsDrawnWithItsStandInFace) {
    // QFontInfo reports the face actually resolved rather than the one requested, so a missing or
    // misnamed face shows up here as a different family.
    const struct {
        QFont font;
        QString face;
    } cases[] = {
        {CourierBold(16), QStringLiteral("Liberation Mono")},
        {ArialFont(12), QStringLiteral("Liberation Sans")},
        {SansSerif8(), QStringLiteral("Liberation Sans")},
    };
    // On a failure, the message shows the font's full description.
    for (const auto& c : cases)
        EXPECT_EQ(QFontInfo(c.font).family(), c.face) << c.font.toString().toStdString();
}
