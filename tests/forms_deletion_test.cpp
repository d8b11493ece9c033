// Deleting the current list: the question, the deletion with every value of the list, the end
// of the run, and a deletion that the store refuses.
#include "TestSupport.h"

#include "KeyListStore.h"
#include "ListCipher.h"
#include "SessionState.h"
#include "Unit1.h"
#include "ValueCipher.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

class DeletionTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        form = std::make_unique<TForm1>();
        // Two lists with keys, passwords and lock stamps; the last one written is the one open.
        for (const auto& [name, password] : {std::pair{kOther, "два"}, std::pair{kOpen, "раз"}}) {
            SessionState.ListName = Cp1251(name);
            SessionState.Password = Cp1251(password);
            DeriveCipherKey(SessionState.Password);
            SessionState.Keys[1] = Cp1251("ключ один");
            SessionState.Keys[40] = Cp1251("ключ сорок");
            const SealedList sealed = SealedListOf(SessionState.Password, SessionState.Keys);
            store().WriteAllValues(SessionState.ListName, sealed.Password, sealed.Keys);
            store().WriteLockStamp(SessionState.ListName, "46000,5");
        }
        form->Edit1->setText(QStringLiteral("ключ один"));
        form->Label2->setText(QStringLiteral("1-"));
    }
    void TearDown() override {
        form.reset();
        WidgetTest::TearDown();
    }

    static constexpr const char* kOpen = "Банк [личный]";
    static constexpr const char* kOther = "Почта";

    // The session and the open list untouched.
    void expectNothingChanged() {
        EXPECT_THAT(store().ListNames(), ElementsAre(Cp1251(kOpen), Cp1251(kOther)));
        const StoredList open = store().ReadList(Cp1251(kOpen));
        EXPECT_EQ(DecryptValue(open.Keys[40]), Cp1251("ключ сорок"));
        EXPECT_EQ(DecryptValue(open.Password), Cp1251("раз"));
        EXPECT_EQ(SessionState.Keys[1], Cp1251("ключ один"));
        EXPECT_EQ(SessionState.Password, Cp1251("раз"));
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("ключ один"));
        EXPECT_EQ(form->Label2->text(), QStringLiteral("1-"));
    }

    std::unique_ptr<TForm1> form;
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
    EXPECT_THAT(store().ListNames(), ElementsAre(Cp1251(kOther)));
    const StoredList other = store().ReadList(Cp1251(kOther));
    EXPECT_EQ(DecryptWith(DerivedCipherParams(Cp1251("два")), other.Keys[1]), Cp1251("ключ один"));
    EXPECT_EQ(DecryptWith(DerivedCipherParams(Cp1251("два")), other.Password), Cp1251("два"));
    EXPECT_EQ(other.LockStamp, "46000,5");

    // Typing its name again starts a new, empty list without password or lock stamp.
    const StoredList reborn = store().ReadList(Cp1251(kOpen));
    for (const std::string& key : reborn.Keys)
        EXPECT_EQ(key, "");
    EXPECT_EQ(reborn.Password, "");
    EXPECT_EQ(reborn.LockStamp, "");
}

TEST_F(DeletionTest, RefusedDeletionIsReportedAndTheKeyPadGoesOn) {
    refuseStoreChanges();

    EXPECT_NO_THROW(Guarded(form.get(), [this] { form->N6Click(); }));

    // The store's error instead of the news that the keys are gone.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(
        boxes[1].text,
        QStringLiteral("Failed to delete key 'Банк [личный]'\rОшибка хранилища (disk full)."));
    EXPECT_EQ(boxes[1].icon, Platform::BoxIcon::Error);
    expectNothingChanged();
    EXPECT_EQ(store().ReadList(Cp1251(kOpen)).LockStamp, "46000,5");
}

} // namespace
