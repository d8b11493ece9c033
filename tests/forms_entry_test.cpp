// The entry check of the key, password and list name fields: what is stored is exactly what was
// typed, or nothing, with the field's sentence for why.
#include "TestSupport.h"

#include "EntryCheck.h"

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

} // namespace
