// The list view of the key pad: its entries, choosing a key from it, and switching views.
#include "TestSupport.h"

#include "Look.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>

namespace {

class ListViewTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        SessionState.ListName = Cp("Дом");
        SessionState.FirstNumber = 1;
        SessionState.PageIndex = 1;
        QApplication::clipboard()->setText(QStringLiteral("до того"));
    }

    void setKeys(const std::map<int, const char*>& keys) {
        for (const auto& [number, key] : keys)
            SessionState.Keys[number] = Cp(key);
    }

    QStringList entries() const {
        QStringList items;
        for (int i = 0; i < form->ComboBox1->count(); ++i)
            items << form->ComboBox1->itemText(i);
        return items;
    }

    bool listViewShown() const {
        bool buttonsHidden = true;
        for (int n = 1; n <= 10; ++n)
            buttonsHidden = buttonsHidden && form->SpeedButton(n)->isHidden();
        const bool listShown = !form->ComboBox1->isHidden() && !form->Panel2->isHidden();
        EXPECT_EQ(buttonsHidden, listShown) << "half of each view shown";
        EXPECT_NE(form->N13->isChecked(), form->N15->isChecked());
        EXPECT_EQ(form->N13->isChecked(), listShown);
        return listShown;
    }

    void choose(int index) {
        form->ComboBox1->setCurrentIndex(index);
        form->ComboBox1CloseUp();
    }

    static QString clipboardText() { return QApplication::clipboard()->text(); }
};

TEST_F(ListViewTest, EntriesAreTheSetKeysInClearInKeyOrder) {
    struct Case {
        const char* name;
        std::map<int, const char*> keys;
        QStringList expected;
    };
    const Case cases[] = {
        {"no keys", {}, {}},
        {"keys 1 and 5",
         {{5, "пять"}, {1, "one"}},
         {QStringLiteral("01 - one"), QStringLiteral("05 - пять")}},
        {"all pages",
         {{40, "последний"}, {11, "k11"}, {30, "x"}},
         {QStringLiteral("11 - k11"), QStringLiteral("30 - x"), QStringLiteral("40 - последний")}},
        {"blanks count as a key", {{7, "   "}}, {QStringLiteral("07 -    ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSessionState();
        setKeys(c.keys);
        form->N7->setChecked(true); // masking does not hide the entries

        form->N13Click();

        EXPECT_TRUE(listViewShown());
        EXPECT_EQ(entries(), c.expected);
        EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
        EXPECT_EQ(form->ComboBox1->currentText(), QString());
        form->N13Click();
        EXPECT_FALSE(listViewShown());
    }
}

TEST_F(ListViewTest, ChoosingAnEntryRevealsItsKey) {
    setKeys({{1, "первый"}, {5, "пятый"}});
    form->N13Click();

    choose(1);
    EXPECT_EQ(form->Label2->text(), QStringLiteral("5-"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("пятый"));
    EXPECT_EQ(clipboardText(), QStringLiteral("пятый")); // in clear, while the field is masked
    EXPECT_TRUE(HasBulletMask(form->Edit1));

    form->CheckBox1->setChecked(false);
    QApplication::clipboard()->setText(QStringLiteral("чужое"));
    choose(0);
    EXPECT_EQ(form->Label2->text(), QStringLiteral("1-"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("первый"));
    EXPECT_EQ(clipboardText(), QStringLiteral("чужое"));
}

TEST_F(ListViewTest, ClosingWithoutChoiceRevealsTheFieldsOwnText) {
    form->Edit1->setText(QStringLiteral("в поле"));
    form->N13Click();
    ASSERT_EQ(form->ComboBox1->count(), 0);

    form->ComboBox1CloseUp();

    EXPECT_EQ(form->Label2->text(), QStringLiteral("0-"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("в поле"));
    EXPECT_EQ(clipboardText(), QStringLiteral("в поле"));

    form->CheckBox1->setChecked(false);
    QApplication::clipboard()->setText(QStringLiteral("чужое"));
    form->ComboBox1CloseUp();
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("в поле"));
    EXPECT_EQ(clipboardText(), QStringLiteral("чужое"));
}

TEST_F(ListViewTest, FieldTextNoKeyCanHoldStaysAsItIs) {
    // Typed in edit mode and left in the field: it cannot become a key, but closing the list
    // must neither change nor lose it.
    form->Edit1->setText(QStringLiteral("日本"));
    form->N13Click();

    form->ComboBox1CloseUp();

    EXPECT_EQ(form->Label2->text(), QStringLiteral("0-"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("日本"));
    EXPECT_EQ(clipboardText(), QStringLiteral("日本"));
}

TEST_F(ListViewTest, EachMenuItemSwitchesToTheOtherView) {
    struct Case {
        const char* name;
        bool listViewBefore;
        void (TForm1::*handler)();
        bool listViewAfter;
    };
    const Case cases[] = {
        {"Кнопки in buttons view", false, &TForm1::N15Click, true},
        {"Список in buttons view", false, &TForm1::N13Click, true},
        {"Кнопки in list view", true, &TForm1::N15Click, false},
        {"Список in list view", true, &TForm1::N13Click, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (listViewShown() != c.listViewBefore)
            form->N13Click();
        ASSERT_EQ(listViewShown(), c.listViewBefore);

        (form.get()->*c.handler)();

        EXPECT_EQ(listViewShown(), c.listViewAfter);
    }
}

TEST_F(ListViewTest, EveryEntryIntoTheViewRebuildsTheEntries) {
    setKeys({{2, "два"}});
    form->N13Click();
    choose(0);
    form->N15Click();

    // Keys stored meanwhile (edit mode) show on the next entry; nothing is chosen then.
    setKeys({{2, "другой"}, {9, "девять"}});
    form->N15Click();

    EXPECT_EQ(entries(),
              (QStringList{QStringLiteral("02 - другой"), QStringLiteral("09 - девять")}));
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(form->ComboBox1->currentText(), QString());
}

// Everything a screen reader can read in the key pad: every name, description and value and
// every text in its tree of accessible objects.
QStringList HeardIn(QAccessibleInterface* node) {
    QStringList heard;
    if (node == nullptr)
        return heard;
    for (const auto kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        heard << node->text(kind);
    if (QAccessibleTextInterface* text = node->textInterface())
        heard << text->text(0, text->characterCount());
    for (int i = 0; i < node->childCount(); ++i)
        heard << HeardIn(node->child(i));
    return heard;
}

// Leaving the list view empties the list: its entries hold the keys in clear, and a hidden
// list must give a screen reader none. While it is shown the box is named by its caption,
// never by the entry chosen in it.
TEST_F(ListViewTest, TheListKeepsNoKeyOnceLeftAndIsNamedByItsCaption) {
    setKeys({{7, "KEY-777"}, {8, "ключ-восемь"}});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form->ComboBox1);
    ASSERT_NE(box, nullptr);
    for (void (TForm1::*leave)() : {&TForm1::N15Click, &TForm1::N13Click}) {
        form->N13Click();
        ASSERT_TRUE(listViewShown());
        choose(1);
        EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Список ключей"));
        EXPECT_EQ(box->role(), QAccessible::ComboBox);
        // The chosen entry, a key in clear, is no text of the box, and its list no child.
        EXPECT_EQ(box->textInterface(), nullptr);
        EXPECT_EQ(box->childCount(), 0);

        (form.get()->*leave)();
        ASSERT_FALSE(listViewShown());
        EXPECT_EQ(form->ComboBox1->count(), 0);
        form->Edit1->clear(); // the key revealed by the choice, not the list's
        const QString heard =
            HeardIn(QAccessible::queryAccessibleInterface(form.get())).join(QLatin1Char('|'));
        for (const QString& key : {QStringLiteral("KEY-777"), QStringLiteral("ключ-восемь")})
            EXPECT_FALSE(heard.contains(key)) << heard.toStdString();
        EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Список ключей"));
    }
}

// The drop-down as the user works it: a choice by keyboard and a close-up of the open list run
// the handler; hiding the list when the view switches back does not.
TEST_F(ListViewTest, UserChoiceAndCloseUpRunTheHandlerButHidingDoesNot) {
    setKeys({{3, "три"}, {4, "четыре"}});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->N13Click();

    QTest::keyClick(form->ComboBox1, Qt::Key_Down);
    EXPECT_EQ(form->Label2->text(), QStringLiteral("3-"));
    EXPECT_EQ(clipboardText(), QStringLiteral("три"));

    form->ComboBox1->setCurrentIndex(1);
    form->ComboBox1->showPopup();
    form->ComboBox1->hidePopup();
    EXPECT_EQ(form->Label2->text(), QStringLiteral("4-"));
    EXPECT_EQ(clipboardText(), QStringLiteral("четыре"));

    form->Label2->setText(QStringLiteral("4-"));
    QApplication::clipboard()->setText(QStringLiteral("чужое"));
    form->N15Click();
    ASSERT_FALSE(listViewShown());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("4-"));
    EXPECT_EQ(clipboardText(), QStringLiteral("чужое"));
}

} // namespace
