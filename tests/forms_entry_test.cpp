// The entry check of the key, password and list name fields: what is stored is exactly what was
// typed, or nothing, with the field's sentence for why.
#include "TestSupport.h"

#include "EntryCheck.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

const EntryRefusals kRefusals{QStringLiteral("знаки"), QStringLiteral("длина")};
const QString kCaption = QStringLiteral("Заголовок");

struct EntryCase {
    const char* name;
    QString typed;
    EntryFault fault;
    std::string bytes; // when there is no fault
};

std::vector<EntryCase> EntryCases() {
    return {
        {"Latin letters and digits", QStringLiteral("abc123"), EntryFault::None, "abc123"},
        {"Cyrillic, Ё and the upper half's signs", QStringLiteral("Ёлка №1 €"), EntryFault::None,
         Cp("Ёлка №1 €")},
        {"nothing typed (the field's own rule)", QString(), EntryFault::None, ""},
        {"255 Cyrillic letters: counted in stored bytes, not UTF-8's", QString(255, QChar(u'Я')),
         EntryFault::None, std::string(255, '\xDF')},
        {"256 characters", QString(256, QChar(u'a')), EntryFault::TooLong, ""},
        {"a letter cp1251 lacks", QStringLiteral("café"), EntryFault::Unstorable, ""},
        {"a picture outside the basic plane", QStringLiteral("ключ🔑"), EntryFault::Unstorable, ""},
        {"a lone surrogate", QStringLiteral("ab") + QChar(0xD800), EntryFault::Unstorable, ""},
        {"too long and unstorable: the characters are named",
         QString(300, QChar(u'a')) + QStringLiteral("é"), EntryFault::Unstorable, ""},
    };
}

TEST(CheckEntryTest, TheFieldsTextGoesThroughTheRule) {
    for (const EntryCase& c : EntryCases()) {
        SCOPED_TRACE(c.name);
        const CheckedEntry entry = CheckEntry(c.typed, 255);
        EXPECT_EQ(entry.fault, c.fault);
        EXPECT_EQ(entry.bytes, c.bytes);
    }
}

class AcceptEntryTest : public WidgetTest {};

TEST_F(AcceptEntryTest, RefusesWithTheFieldsSentenceForTheFault) {
    for (const EntryCase& c : EntryCases()) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const auto accepted = AcceptEntry(nullptr, c.typed, 255, kCaption, kRefusals);
        if (c.fault == EntryFault::None) {
            EXPECT_EQ(accepted, c.bytes);
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        EXPECT_FALSE(accepted.has_value());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  c.fault == EntryFault::Unstorable ? kRefusals.unstorable : kRefusals.tooLong);
        EXPECT_EQ(boxes[0].caption, kCaption);
        EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Error);
        EXPECT_EQ(boxes[0].buttons, Platform::BoxButtons::Ok);
    }
}

// A field that held a secret keeps nothing of it once wiped: not its text, not an undo step; a
// text it shared with someone else stays theirs, whole; and it goes on taking text as before, in
// both echo modes, with its owner told once that it is empty. (What the wipe leaves in the
// process's memory is read by tests/e2e/memory.sh.)
TEST(WipeFieldTest, LeavesNothingOfTheTextAndTakesTheNextOne) {
    for (const auto mode : {QLineEdit::Password, QLineEdit::Normal}) {
        SCOPED_TRACE(mode == QLineEdit::Password ? "masked" : "plain");
        QLineEdit field;
        field.setEchoMode(mode);
        QTest::keyClicks(&field, QStringLiteral("secret-1"));
        QTest::keyClick(&field, Qt::Key_Backspace);
        QTest::keyClicks(&field, QStringLiteral("2"));
        ASSERT_EQ(field.text(), QStringLiteral("secret-2"));
        const QString shared = field.text(); // shares the field's buffer
        QSignalSpy changes(&field, &QLineEdit::textChanged);

        WipeField(&field);

        EXPECT_EQ(shared, QStringLiteral("secret-2"));
        EXPECT_EQ(field.text(), QString());
        EXPECT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.value(0).value(0).toString(), QString());
        EXPECT_FALSE(field.isUndoAvailable());
        field.undo();
        EXPECT_EQ(field.text(), QString());

        QTest::keyClicks(&field, QStringLiteral("next"));
        EXPECT_EQ(field.text(), QStringLiteral("next"));
        field.undo();
        EXPECT_EQ(field.text(), QString()); // the new entry's own steps undo as before
    }
}

} // namespace
