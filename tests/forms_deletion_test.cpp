// Deleting the current list: the question, the deletion with every value of the list, the end
// of the run, and a deletion that the store refuses.
#include "TestSupport.h"

#include "KeyListStore.h"
#include "ListCipher.h"
#include "Password.h"
#include "SessionState.h"
#include "Unit1.h"
#include "ValueCipher.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

class DeletionTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        // Two lists with keys, passwords and lock stamps; the last one written is the one open.
        for (const auto& [name, password] : {std::pair{kOther, "два"}, std::pair{kOpen, "раз"}}) {
            storeList(name, password, kKeys);
            store().WriteLockStamp(Cp(name), "46000,5");
        }
        enterSession(kOpen, "раз", kKeys);
        form->Edit1->setText(QStringLiteral("ключ один"));
        form->Label2->setText(QStringLiteral("1-"));
    }

    static constexpr const char* kOpen = "Банк [личный]";
    static constexpr const char* kOther = "Почта";
    inline static const std::map<int, const char*> kKeys = {{1, "ключ один"}, {40, "ключ сорок"}};

    // The session and the open list untouched.
    void expectNothingChanged() {
        EXPECT_THAT(store().ListNames(), ElementsAre(Cp(kOpen), Cp(kOther)));
        EXPECT_TRUE(storedUnder(kOpen, "раз", kKeys));
        EXPECT_EQ(SessionState.Keys[1], Cp("ключ один"));
        EXPECT_EQ(SessionState.Password, Cp("раз"));
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("ключ один"));
        EXPECT_EQ(form->Label2->text(), QStringLiteral("1-"));
    }
};

TEST_F(DeletionTest, AsksInThreeLinesNamingTheList) {
    answers = {Platform::BoxAnswer::No};
    form->N6Click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ВНИМАНИЕ!!!\rУдаляется полностью список ключей "
                                            "[Банк [личный]] и пароль доступа к этому "
                                            "списку!\rПродолжить?"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Звельта"));
    EXPECT_EQ(boxes[0].icon, Platform::BoxIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, Platform::BoxButtons::YesNo);
    // Enter alone does not delete the list.
    EXPECT_EQ(boxes[0].defaultAnswer, Platform::BoxAnswer::No);
    expectNothingChanged();
}

TEST_F(DeletionTest, YesDeletesTheWholeListAndEndsTheRun) {
    EXPECT_THROW(form->N6Click(), ProcessEnded);

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(
        boxes[1].text,
        QStringLiteral("Значения ключей удалены.\rПароль обнулен!\rПрограмма будет закрыта!"));
    EXPECT_EQ(boxes[1].caption, QStringLiteral("Звельта"));
    EXPECT_EQ(boxes[1].icon, Platform::BoxIcon::Warning);
    EXPECT_EQ(boxes[1].buttons, Platform::BoxButtons::Ok);
    for (const std::string& key : SessionState.Keys)
        EXPECT_EQ(key, "");
    EXPECT_EQ(SessionState.Password, "");
    EXPECT_EQ(form->Edit1->text(), QString());
    EXPECT_EQ(form->Label2->text(), QString());

    // The next start's picker no longer offers the list; the other list keeps everything.
    reopenStore();
    EXPECT_THAT(store().ListNames(), ElementsAre(Cp(kOther)));
    const StoredList other = store().ReadList(Cp(kOther));
    EXPECT_TRUE(storedUnder(kOther, "два", kKeys));
    EXPECT_EQ(other.LockStamp, "46000,5");

    // Typing its name again starts a new, empty list without password or lock stamp.
    const StoredList reborn = store().ReadList(Cp(kOpen));
    for (const std::string& key : reborn.Keys)
        EXPECT_EQ(key, "");
    EXPECT_EQ(reborn.Password, "");
    EXPECT_EQ(reborn.LockStamp, "");
}

TEST_F(DeletionTest, RefusedDeletionIsReportedAndTheKeyPadGoesOn) {
    refuseStoreChanges();

    EXPECT_NO_THROW(Guarded(form.get(), &TForm1::N6Click));

    // The store's error instead of the news that the keys are gone.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(
        boxes[1].text,
        QStringLiteral("Failed to delete key 'Банк [личный]'\rОшибка хранилища (disk full)."));
    EXPECT_EQ(boxes[1].icon, Platform::BoxIcon::Error);
    expectNothingChanged();
    EXPECT_EQ(store().ReadList(Cp(kOpen)).LockStamp, "46000,5");
}

} // namespace
