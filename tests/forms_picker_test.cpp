// The list picker: the stored lists and the marker item, switching between pick-only and
// editable, the checks on "ОК", and "Отмена".
#include "TestSupport.h"

#include "StoreErrorSummary.h"
#include "StoreMessages.h"

#include "Cp1251.h"
#include "KeyListStore.h"
#include "Look.h"
#include "SessionState.h"
#include "Unit4.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStringListModel>
#include <QTest>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

const QString kMarker = QStringLiteral("Новый список");
const QString kCaption = QStringLiteral("Новое имя списка ключей");
const QString kEnterName = QStringLiteral("Необходимо ввести новое имя списка ключей!");
const QString kNotThisName =
    QStringLiteral("Данное имя для списка ключей не может быть присвоено!");

class PickerTest : public WidgetTest {
protected:
    // Lists in the store, then the picker shown (not modally: its handlers are called directly).
    void showPicker(const std::vector<const char*>& lists = {}) {
        for (const char* name : lists)
            store().ReadList(Cp(name));
        picker = std::make_unique<TForm4>();
        picker->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        picker.reset();
        WidgetTest::TearDown();
    }

    QStringList items() const {
        QStringList texts;
        for (int i = 0; i < picker->ComboBox1->count(); ++i)
            texts << picker->ComboBox1->itemText(i);
        return texts;
    }

    // Chooses item `index` in the drop-down list the way a user does: open it, move to the item,
    // press Enter (which closes it).
    void chooseFromDropDown(int index) {
        QComboBox* combo = picker->ComboBox1;
        combo->showPopup();
        QApplication::processEvents();
        QAbstractItemView* view = combo->view();
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        settle();
    }

    // The close-up is handled once the event loop has run.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    bool accepted() const { return picker->isHidden() && picker->result() == QDialog::Accepted; }

    std::unique_ptr<TForm4> picker;
};

TEST_F(PickerTest, WithoutListsOnlyTheMarkerIsOfferedAndNothingSelected) {
    showPicker();
    EXPECT_EQ(items(), QStringList{kMarker});
    EXPECT_EQ(picker->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(picker->ComboBox1->currentText(), QString());
    EXPECT_FALSE(picker->ComboBox1->isEditable());

    picker->Button1Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kEnterName);
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
    EXPECT_TRUE(picker->isVisible());
}

TEST_F(PickerTest, StoredListsComeFirstInStoreOrderWithTheFirstSelected) {
    showPicker({"Гамма", "beta", "Alpha"});
    QStringList expected;
    for (const std::string& name : store().ListNames())
        expected << QString::fromUtf8(cp1251::ToUtf8(name));
    ASSERT_EQ(expected.size(), 3);
    expected << kMarker;
    EXPECT_EQ(items(), expected);
    EXPECT_EQ(picker->ComboBox1->currentIndex(), 0);
    EXPECT_FALSE(picker->ComboBox1->isEditable());

    // Enter in the pick-only box presses "ОК".
    QTest::keyClick(picker->ComboBox1, Qt::Key_Return);
    EXPECT_TRUE(accepted());
    EXPECT_EQ(SessionState.ListName, Cp(expected[0].toUtf8().constData()));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PickerTest, ChoosingTheMarkerInTheDropDownLetsANewNameBeTypedAndEnterAcceptsIt) {
    showPicker({"Alpha"});
    chooseFromDropDown(1);
    ASSERT_TRUE(picker->ComboBox1->isEditable());
    EXPECT_EQ(picker->ComboBox1->currentText(), QString());
    EXPECT_EQ(picker->focusWidget(), picker->ComboBox1);
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Alpha"), kMarker}));

    // "Al" begins like a stored name; it is taken as typed, not completed to it.
    QTest::keyClicks(picker->ComboBox1->lineEdit(), QStringLiteral("Al"));
    QTest::keyClick(picker->ComboBox1->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(accepted());
    EXPECT_EQ(SessionState.ListName, "Al");
}

TEST_F(PickerTest, ClosingTheDropDownOnAStoredListMakesTheBoxPickOnlyAgain) {
    showPicker({"Alpha", "Beta"});
    chooseFromDropDown(2);
    ASSERT_TRUE(picker->ComboBox1->isEditable());

    chooseFromDropDown(1);
    EXPECT_FALSE(picker->ComboBox1->isEditable());
    EXPECT_EQ(picker->ComboBox1->currentText(), QStringLiteral("Beta"));
    EXPECT_EQ(picker->ComboBox1->count(), 3);
    picker->Button1Click();
    EXPECT_EQ(SessionState.ListName, "Beta");
}

TEST_F(PickerTest, TheMarkerReachedWithArrowKeysStaysPickOnlyAndIsRefused) {
    showPicker({"Alpha"});
    QTest::keyClick(picker->ComboBox1, Qt::Key_Down);
    settle();
    EXPECT_EQ(picker->ComboBox1->currentText(), kMarker);
    EXPECT_FALSE(picker->ComboBox1->isEditable());

    picker->Button1Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kNotThisName);
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_TRUE(picker->isVisible());
    // The refused text stays in the session until the next press.
    EXPECT_EQ(SessionState.ListName, Cp("Новый список"));
}

const QString kControlCharacters = QStringLiteral(
    "Имя списка содержит управляющие знаки (например, табуляцию или перевод строки).\rВведите "
    "имя русскими или латинскими буквами, цифрами и знаками.");

TEST_F(PickerTest, TypedNamesAreCheckedOnOk) {
    struct Case {
        std::string typed;
        QString refusal; // empty: accepted as typed
    };
    std::string longest;
    for (int i = 0; i < 255; ++i)
        longest += "я";
    const Case cases[] = {
        {longest, {}},
        {longest + "я", QStringLiteral("Имя списка длиннее 255 знаков.")},
        {std::string(10000, 'x'), QStringLiteral("Имя списка длиннее 255 знаков.")},
        {"", kEnterName},
        {"Новый список", kNotThisName},
        {"  Рабочий список ", {}}, // blanks are kept
        {"alpha", {}},             // an existing list, another letter case
        {"C:\\keys\\work", {}},    // a backslash is an ordinary character
        {"Ключи ☃", QStringLiteral("Имя списка содержит знаки, которые программа не может "
                                   "сохранить.\rВведите имя русскими или латинскими буквами, "
                                   "цифрами и знаками.")},
        // Control characters show as a box, or as nothing.
        {std::string("nul\0after", 9), kControlCharacters},
        {"tab\there", kControlCharacters},
        {"line\nfeed", kControlCharacters},
        {"escape\x1b", kControlCharacters},
        {"delete\x7f", kControlCharacters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 40));
        boxes.clear();
        SessionState.ListName = "before";
        showPicker({"Alpha"});
        chooseFromDropDown(1);
        picker->ComboBox1->lineEdit()->setText(QString::fromStdString(c.typed));
        picker->Button1->click();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(accepted());
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(SessionState.ListName, Cp(c.typed.c_str()));
        } else {
            EXPECT_EQ(store().ListNames(), std::vector<std::string>{"Alpha"}); // nothing made
            EXPECT_TRUE(picker->isVisible());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.refusal);
            EXPECT_EQ(boxes[0].caption, kCaption);
            EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
            EXPECT_EQ(picker->focusWidget(), picker->ComboBox1);
        }
    }
}

TEST_F(PickerTest, CancelEndsTheProcessWithoutTouchingTheStore) {
    showPicker({"Alpha"});
    chooseFromDropDown(1);
    picker->ComboBox1->lineEdit()->setText(QStringLiteral("Новый"));
    EXPECT_THROW(picker->Button2Click(), ProcessEnded);
    EXPECT_EQ(store().ListNames(), std::vector<std::string>{"Alpha"});
    EXPECT_TRUE(SessionState.ListName.empty());
}

// A focused push button takes Enter: "Отмена" cancels, "ОК" (and the box) accept.
TEST_F(PickerTest, EnterActsOnTheFocusedButton) {
    struct Case {
        const char* focus;
        QWidget* (*widget)(TForm4&);
        bool ends;
    };
    const Case cases[] = {
        {"the box", [](TForm4& p) -> QWidget* { return p.ComboBox1; }, false},
        {"ОК", [](TForm4& p) -> QWidget* { return p.Button1; }, false},
        {"Отмена", [](TForm4& p) -> QWidget* { return p.Button2; }, true},
    };
    for (const Case& c : cases) {
        showPicker({"Alpha"});
        QWidget* target = c.widget(*picker);
        target->setFocus();
        bool ended = false;
        try {
            QTest::keyClick(target, Qt::Key_Return);
        } catch (const ProcessEnded& end) {
            ended = true;
            EXPECT_EQ(end.status, 0) << c.focus;
        }
        EXPECT_EQ(ended, c.ends) << c.focus;
        EXPECT_EQ(accepted(), !c.ends) << c.focus;
    }
}

// The picker of a first start reads no store into being: "Отмена" leaves no folder or file.
TEST_F(PickerTest, AFirstStartMakesNoStoreForThePicker) {
    const std::filesystem::path folder = std::filesystem::path(storePath()).parent_path();
    Platform::SetStore(nullptr);
    std::filesystem::remove_all(folder);
    showPicker();
    EXPECT_EQ(items(), QStringList{TForm4::NewListMarker()});
    EXPECT_THROW(picker->Button2Click(), ProcessEnded);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(PickerTest, EscapeAndTheWindowSystemDoNotCloseIt) {
    showPicker({"Alpha"});
    QTest::keyClick(picker->ComboBox1, Qt::Key_Escape);
    EXPECT_FALSE(picker->close());
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(SessionState.ListName.empty());
}

// The entries of the box's drop-down list whose items tell a screen reader they are selected.
QStringList SelectedEntries(QAccessibleInterface* box) {
    QStringList selected;
    QAccessibleInterface* list = box->child(0);
    for (int i = 0; list && i < list->childCount(); ++i)
        if (list->child(i)->state().selected)
            selected << list->child(i)->text(QAccessible::Name);
    return selected;
}

// A screen reader hears the box as "Список ключей" whatever it shows, the shown text as its
// value and as its text (which Qt's bridge to AT-SPI carries), the chosen list as the selected
// item of the drop-down's list, and reaches that list and, while a new name is typed, the entry
// field.
TEST_F(PickerTest, ScreenReadersHearTheBoxByItsFixedNameAndItsTextAsTheValue) {
    showPicker({"Alpha", "Beta"});
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(picker->ComboBox1);
    ASSERT_NE(box, nullptr);
    const auto expectHeard = [box](const QString& value) {
        EXPECT_EQ(box->role(), QAccessible::ComboBox);
        EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Список ключей"));
        EXPECT_EQ(box->text(QAccessible::Value), value);
        QAccessibleTextInterface* text = box->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->characterCount(), value.size());
        EXPECT_EQ(text->text(0, text->characterCount()), value);
    };
    // Chosen entries reach the list's selection once the events of the choice are handled.
    const auto expectSelected = [box](const QStringList& entries) {
        QApplication::processEvents();
        EXPECT_EQ(SelectedEntries(box), entries);
    };
    {
        SCOPED_TRACE("a stored list chosen");
        expectHeard(QStringLiteral("Alpha"));
        ASSERT_EQ(box->childCount(), 1);
        EXPECT_EQ(box->child(0)->object(), picker->ComboBox1->view());
        EXPECT_EQ(box->indexOfChild(box->child(0)), 0);
        EXPECT_FALSE(box->state().editable);
        expectSelected({QStringLiteral("Alpha")});
    }
    {
        SCOPED_TRACE("the next list chosen with the arrow key");
        QTest::keyClick(picker->ComboBox1, Qt::Key_Down);
        expectHeard(QStringLiteral("Beta"));
        expectSelected({QStringLiteral("Beta")});
        QTest::keyClick(picker->ComboBox1, Qt::Key_Up);
        expectSelected({QStringLiteral("Alpha")});
    }
    {
        SCOPED_TRACE("a new name typed");
        chooseFromDropDown(2);
        ASSERT_TRUE(picker->ComboBox1->isEditable());
        QTest::keyClicks(picker->ComboBox1->lineEdit(), QStringLiteral("Gamma"));
        expectHeard(QStringLiteral("Gamma"));
        ASSERT_EQ(box->childCount(), 2);
        EXPECT_EQ(box->child(1)->object(), picker->ComboBox1->lineEdit());
        EXPECT_TRUE(box->state().editable);
    }
    {
        SCOPED_TRACE("the drop-down opened by the reader's action");
        ASSERT_NE(box->actionInterface(), nullptr);
        box->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QApplication::processEvents();
        EXPECT_TRUE(picker->ComboBox1->view()->isVisible());
        EXPECT_TRUE(box->state().expanded);
        picker->ComboBox1->hidePopup();
    }
}

// A box makes its drop-down list only when it needs it; a screen reader that reaches the list of
// a box not yet shown finds the chosen entry selected in it all the same.
TEST(NamedComboBox, AListFirstMadeForAScreenReaderHasTheChosenEntrySelected) {
    TComboBox box;
    KeepComboBoxName(&box, true);
    box.setModel(new QStringListModel({QStringLiteral("Alpha"), QStringLiteral("Beta")}, &box));
    box.setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(box.findChild<QAbstractItemView*>(), nullptr);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(SelectedEntries(reader), QStringList{QStringLiteral("Beta")});
}

// A start opens the store on its marks alone and lists the names; the whole file is checked
// after that, and a damaged one is refused before any list is read or written, and left as it
// is.
TEST_F(PickerTest, AStoreCheckedLaterIsRefusedWhenDamagedBeforeAnyListIsUsed) {
    for (int i = 0; i < 30; ++i)
        storeList(("List " + std::to_string(i)).c_str(), "password", {{1, "first"}, {7, "seven"}});
    Platform::SetStore(nullptr);
    const auto bytes = [this] {
        std::ifstream in(storePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string sound = bytes();
    ASSERT_GT(sound.size(), 3 * 4096u);
    // The marks on the first page still read well; the names may be on the damaged page.
    const std::pair<const char*, std::size_t> damagedPages[] = {
        {"the last page overwritten", sound.size() - 4096},
        {"the third page overwritten", 2 * 4096},
    };
    // The check run where it is asked for, or on a thread of its own with its outcome taken by
    // the first use of a list (which waits for it) or when it reports its end.
    QObject context;
    int reported = 0;
    const auto checkApart = [&] { Platform::CheckStoreApart(&context, [&] { ++reported; }); };
    const auto reportedEnd = [&] {
        for (int i = 0; i < 500 && !reported; ++i)
            QTest::qWait(10);
        EXPECT_EQ(reported, 1);
    };
    const struct {
        const char* how;
        std::function<void()> start;
        std::function<void()> beforeUse;
    } ways[] = {
        {"checked when asked", [] {}, [] {}},
        {"checked apart, a list used before it ends", checkApart, [] {}},
        {"checked apart, its end reported", checkApart, reportedEnd},
    };
    for (const auto& [what, at] : damagedPages)
        for (const auto& way : ways) {
            SCOPED_TRACE(what);
            SCOPED_TRACE(way.how);
            Platform::SetStore(nullptr);
            std::string damaged = sound;
            std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(at), 4096, 'Z');
            std::ofstream(storePath(), std::ios::binary | std::ios::trunc) << damaged;

            ASSERT_EQ(ErrorOf([] { Platform::OpenStoreCheckingLater(); }), "no error");
            // Listing the names works, or reports the damage as the check does.
            EXPECT_THAT(ErrorOf([] { Platform::StoredListNames(); }),
                        ::testing::AnyOf("no error", "open: damaged"));
            reported = 0;
            way.start();
            way.beforeUse();
            EXPECT_EQ(ErrorOf([] { Platform::Store().ReadList(Cp("List 7")); }), "open: damaged");
            // It stays refused: every later use of the store is checked first.
            EXPECT_EQ(ErrorOf([] { Platform::CheckStore(); }), "open: damaged");
            EXPECT_EQ(ErrorOf([] { Platform::Store().WriteKey(Cp("List 7"), 1, "x"); }),
                      "open: damaged");
            EXPECT_TRUE(bytes() == damaged) << "the file changed";
        }

    // A sound store opened the same way passes its check and is used as ever.
    Platform::SetStore(nullptr);
    std::filesystem::remove(storePath());
    storeList("List 7", "password", {{1, "first"}});
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        Platform::SetStore(nullptr);
        Platform::OpenStoreCheckingLater();
        EXPECT_EQ(Platform::StoredListNames(), std::vector<std::string>{Cp("List 7")});
        reported = 0;
        way.start();
        way.beforeUse();
        EXPECT_EQ(ErrorOf([] { Platform::CheckStore(); }), "no error");
        EXPECT_TRUE(storedUnder("List 7", "password", {{1, "first"}}));
    }
    // A check that ended after its outcome was taken reports nothing.
    QTest::qWait(50);
    EXPECT_LE(reported, 1);
}

// The picker over a store still to be checked: it lists the names, and once it is painted the
// check runs beside it; a damaged store is then reported in the store's own words and the run
// ends.
TEST_F(PickerTest, ThePickerReportsADamagedStoreWhenItsCheckEnds) {
    for (int i = 0; i < 30; ++i)
        storeList(("List " + std::to_string(i)).c_str(), "password", {{1, "first"}});
    Platform::SetStore(nullptr);
    std::string damaged;
    {
        std::ifstream in(storePath(), std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::fill_n(damaged.end() - 4096, 4096, 'Z');
    std::ofstream(storePath(), std::ios::binary | std::ios::trunc) << damaged;
    Platform::OpenStoreCheckingLater();
    std::string expected;
    try {
        KeyListStore(storePath()).ListNames();
    } catch (const StoreError& error) {
        expected = StoreErrorText(error).toStdString();
    }
    ASSERT_FALSE(expected.empty());

    int status = -1;
    try {
        picker = std::make_unique<TForm4>();
        picker->show();
        for (int i = 0; i < 500 && boxes.empty(); ++i)
            QTest::qWait(10);
    } catch (const ProcessEnded& ended) {
        status = ended.status;
    }
    EXPECT_EQ(status, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), expected);
    EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
}

} // namespace
