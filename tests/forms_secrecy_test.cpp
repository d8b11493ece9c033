// The key field never shows a key while masking is on: not in any picture it paints along a
// whole session, not to a screen reader. Its masked picture tells nothing of the key but its
// length.
#include "TestSupport.h"

#include "KeyListStore.h"
#include "Look.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ValueCipher.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>
#include <set>

namespace {

const char* const kList = "Рабочий";
const char* const kPassword = "Пароль-1";
const std::map<int, const char*> kKeys = {
    {1, "alpha-secret-1"}, {2, "второй секрет"}, {11, "page-two-secret"}, {40, "last one"}};

// Watches every picture the key field paints: what it held, and whether it was masked while
// "Скрыть данные" was checked.
class PaintWatcher : public QObject {
public:
    PaintWatcher(QLineEdit* field, QAction* masking) : field_(field), masking_(masking) {
        field_->installEventFilter(this);
    }
    ~PaintWatcher() override { field_->removeEventFilter(this); }

    QStringList shownPlainWhileMasking; // texts painted in clear although masking was on
    std::set<QString> paintedMasked;    // texts painted under the mask
    std::set<QString> paintedPlain;     // texts painted in clear while masking was off

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || field_->text().isEmpty())
            return false;
        const bool masked = field_->echoMode() == QLineEdit::Password;
        if (masking_->isChecked() && !masked)
            shownPlainWhileMasking << field_->text();
        (masked ? paintedMasked : paintedPlain).insert(field_->text());
        return false;
    }

private:
    QLineEdit* field_;
    QAction* masking_;
};

class SecrecyTest : public KeyPadWidgetTest {
protected:
    void SetUp() override {
        KeyPadWidgetTest::SetUp();
        storeList(kList, kPassword, kKeys);
        enterSession(kList, kPassword, kKeys);
        Form2 = new TForm2;
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow();
    }
    void TearDown() override {
        delete Form2;
        Form2 = nullptr;
        KeyPadWidgetTest::TearDown();
    }

    // Lets the window paint what is pending, as the event loop does between two user actions.
    void settle() {
        QApplication::processEvents();
        form->Edit1->repaint();
    }
    void press(int button) {
        form->SpeedButton(button)->click();
        settle();
    }
    void choose(QAction* item) {
        item->trigger();
        settle();
    }
};

TEST_F(SecrecyTest, TheKeyFieldPaintsNoKeyInClearWhileMaskingIsOn) {
    PaintWatcher watcher(form->Edit1, form->N7);
    // A message box runs its own event loop, in which the window behind it paints too.
    onBox = [this](const ShownBox&) { settle(); };
    const QString typed = QStringLiteral("typed-in-edit-mode");

    press(1);           // reveal, copied at once
    choose(form->N8);   // copy on demand
    choose(form->N101); // page 2
    press(1);           // key 11
    choose(form->N12);  // page 1 again
    choose(form->N13);  // list view
    form->ComboBox1->setCurrentIndex(1);
    form->ComboBox1CloseUp(); // key 2 chosen in the list
    settle();
    choose(form->N15); // buttons again
    choose(form->N5);  // edit mode on
    form->Edit1->clear();
    QTest::keyClicks(form->Edit1, typed);
    settle();
    choose(form->N8); // copy what is typed
    press(3);         // stored as key 3 (the question answered Yes)
    choose(form->N5); // edit mode off
    {
        ModalScript script({TypePassword(kPassword), TypePassword("Новый"), TypePassword("Новый")});
        press(2);
        choose(form->N4); // password changed; every dialog paints the key pad behind it
        EXPECT_EQ(script.Left(), 0u);
    }
    press(10); // key 10: an empty slot
    choose(form->N401);
    press(10); // key 40

    EXPECT_EQ(watcher.shownPlainWhileMasking, QStringList());
    // The watcher did see the keys, under the mask.
    for (const char* key : {"alpha-secret-1", "второй секрет", "page-two-secret", "last one"})
        EXPECT_EQ(watcher.paintedMasked.count(QString::fromUtf8(key)), 1u) << key;
    EXPECT_EQ(watcher.paintedMasked.count(typed), 1u);
    EXPECT_TRUE(watcher.paintedPlain.empty());
    EXPECT_EQ(SessionState.Keys[3], Cp("typed-in-edit-mode"));

    // With masking off the field does show the key, and masks it again at once when it is on.
    choose(form->N7);
    EXPECT_EQ(watcher.paintedPlain, std::set<QString>{QStringLiteral("last one")});
    choose(form->N7);
    press(9);
    EXPECT_EQ(watcher.shownPlainWhileMasking, QStringList());
}

// The masked picture of a key is the picture of any other key of its length; the plain one is
// not.
TEST_F(SecrecyTest, TheMaskedPictureTellsNothingButTheLength) {
    const auto picture = [this](const QString& text) {
        form->Edit1->setText(text);
        form->Edit1->selectAll();
        settle();
        return form->Edit1->grab().toImage();
    };
    const QImage masked = picture(QStringLiteral("secret-AB12"));
    EXPECT_EQ(picture(QStringLiteral("другой-ключ")), masked);
    EXPECT_NE(picture(QStringLiteral("short")), masked);

    form->N7Click();
    const QImage plain = picture(QStringLiteral("secret-AB12"));
    EXPECT_NE(plain, masked);
    EXPECT_NE(picture(QStringLiteral("другой-ключ")), plain);
}

// A screen reader hears no key from the masked field; unmasked, it hears the key.
TEST_F(SecrecyTest, AScreenReaderGetsNoKeyFromTheMaskedField) {
    press(1);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(form->Edit1);
    ASSERT_NE(field, nullptr);
    const QString key = QStringLiteral("alpha-secret-1");
    const auto heard = [field] {
        QStringList texts;
        for (const auto kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            texts << field->text(kind);
        if (QAccessibleTextInterface* text = field->textInterface()) {
            int start = 0, end = 0;
            text->selection(0, &start, &end);
            texts << text->text(0, text->characterCount()) << text->text(start, end);
        }
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_FALSE(heard().contains(key)) << heard().toStdString();

    form->N7Click();
    EXPECT_TRUE(heard().contains(key));
}

} // namespace
