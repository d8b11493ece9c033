// Edit mode, the list view and deletion of the list.
#include "Unit1.h"

#include "Ending.h"
#include "EntryCheck.h"
#include "KeyListStore.h"
#include "Look.h"
#include "Password.h"
#include "Placement.h"
#include "Platform.h"
#include "SessionState.h"
#include "Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <optional>
#include <string>

namespace {

const QString kCaption = QStringLiteral("Звельта");

// The key field's background: the window colour while it takes typing, the button face while it
// only shows a key. The line edit paints its panel with the Base brush, so that brush follows.
void PaintKeyField(QLineEdit* field, QPalette::ColorRole role) {
    field->setBackgroundRole(role);
    QPalette palette = field->palette();
    palette.setBrush(QPalette::Base, QApplication::palette(field).brush(role));
    field->setPalette(palette);
}

// An entry of the list view: the key number in two digits, " - ", the key in clear.
QString ListEntry(int number, const std::string& key) {
    return QStringLiteral("%1 - ").arg(number, 2, 10, QLatin1Char('0')) + Q(key);
}

} // namespace

void TForm1::N5Click() {
    Label2->clear();
    if (N5->isChecked()) {
        N5->setChecked(false);
        Edit1->setReadOnly(true);
        Label1->hide();
        Timer1->stop();
        ButtonFlat();
        PaintKeyField(Edit1, QPalette::Button);
        return;
    }

    N5->setChecked(true);
    Edit1->setReadOnly(false);
    Label1->show();
    Timer1->start(); // with the interval the blink last set, 1000 ms the first time
    ButtonFlat();
    if (SessionState.Password.empty()) {
        Platform::MessageBox(this,
                             QStringLiteral("ВНИМАНИЕ!!!\rНеобходимо установить пароль доступа!"),
                             QStringLiteral("Контроль доступа"), Platform::BoxIcon::Warning);
        if (SessionEnded())
            return;
        // The password dialog returns only with a text (its Cancel ends the process). A round
        // that leaves no text did nothing (the item disabled, no dialog yet), and every further
        // round would do the same, so the loop ends there rather than spin for ever. The text
        // of an earlier dialog (a password that could not be stored) must not stand in for it.
        SessionState.EnteredText.clear();
        while (SessionState.EnteredText.empty()) {
            PerformClick(N4, &TForm1::N4Click);
            if (SessionEnded())
                return;
            if (SessionState.EnteredText.empty())
                break;
        }
    }
    Platform::MessageBox(this,
                         QStringLiteral("Сначала ввести значение сеансового ключа,\rа затем нажать "
                                        "соответствующую кнопку!"),
                         kCaption, Platform::BoxIcon::Warning);
    if (SessionEnded())
        return;
    PaintKeyField(Edit1, QPalette::Base);
    Edit1->setFocus();
}

void TForm1::Timer1Timer() {
    // Shown for 500 ms, hidden for 100 ms; setting the interval restarts the count.
    if (!Label1->isHidden()) {
        Label1->hide();
        Timer1->setInterval(100);
    } else {
        Label1->show();
        Timer1->setInterval(500);
    }
}

void TForm1::EditModePress(int n) {
    // Without a password the cipher leaves a key as it is: it would be stored in clear. Edit mode
    // can be on without one when the password could not be stored while it was switched on.
    if (SessionState.Password.empty()) {
        Platform::MessageBox(this,
                             QStringLiteral("ВНИМАНИЕ!!!\rНеобходимо установить пароль доступа!"),
                             QStringLiteral("Контроль доступа"), Platform::BoxIcon::Warning);
        return;
    }
    // A key is stored exactly as typed or not at all: the cipher holds 255 single-byte
    // characters.
    const std::optional<SecretText> typed =
        AcceptEntry(this, Edit1->text(), MaxEntryLength, kCaption,
                    {QStringLiteral("Значение ключа содержит знаки, которые программа не может "
                                    "сохранить.\rИспользуйте русские или латинские буквы, цифры "
                                    "и знаки."),
                     QStringLiteral("Значение ключа длиннее 255 знаков.")});
    if (!typed)
        return;

    // Enter alone never overwrites or erases a set key: there "Нет" is the default; an empty
    // slot only gains a key.
    const int number = SlotOf(SessionState.PageIndex, n);
    const auto answer = Platform::MessageBox(
        this, QStringLiteral("Изменить значение ") + Q(SessionState.SelectedNumber) + "-го ключа?",
        kCaption, Platform::BoxIcon::Question, Platform::BoxButtons::YesNo,
        SessionState.Keys[number].empty() ? Platform::BoxAnswer::Yes : Platform::BoxAnswer::No);
    if (answer != Platform::BoxAnswer::Yes || SessionEnded())
        return;

    // The write comes first: if it fails, the handler ends here with nothing else changed.
    SessionState.Record = WriteListKey(Platform::Store(), SessionState.ListName, SessionState,
                                       number, *typed, Platform::CurrentContext());
    SessionState.Keys[number] = std::string(typed->view());
    Label2->clear();
    WipeField(Edit1);
    ButtonFlat();
}

void TForm1::ButtonVisibleN() {
    for (int n = 1; n <= KeysPerPage; ++n)
        SpeedButton(n)->hide();
    ComboBox1->show();
    Panel2->show();
}

void TForm1::ButtonVisibleY() {
    for (int n = 1; n <= KeysPerPage; ++n)
        SpeedButton(n)->show();
    ComboBox1->hide();
    // The entries hold the keys in clear: a hidden list keeps none for a screen reader to read.
    ComboBox1->clear();
    Panel2->hide();
}

void TForm1::N13Click() {
    if (N13->isChecked()) {
        N15->setChecked(true);
        N13->setChecked(false);
        ButtonVisibleY();
        return;
    }
    N13->setChecked(true);
    N15->setChecked(false);
    ButtonVisibleN();
    // Built anew on every entry, from the keys as they are now; the list shows them in clear.
    ComboBox1->clear();
    for (int number = 1; number <= KeyCount; ++number)
        if (!SessionState.Keys[number].empty())
            ComboBox1->addItem(ListEntry(number, SessionState.Keys[number]), number);
    ComboBox1->setCurrentIndex(-1); // adding the first entry chose it
}

void TForm1::N15Click() {
    if (N15->isChecked()) {
        PerformClick(N13, &TForm1::N13Click);
        return;
    }
    N15->setChecked(true);
    N13->setChecked(false);
    ButtonVisibleY();
}

void TForm1::ComboBox1CloseUp() {
    const int index = ComboBox1->currentIndex();
    if (index >= 0) {
        const int number = ComboBox1->itemData(index).toInt();
        Label2->setText(QString::number(number) + "-");
        KeyReveal(SessionState.Keys[number]);
        return;
    }
    Label2->setText(QStringLiteral("0-"));
    if (const auto own = TryCp(Edit1->text())) {
        KeyReveal(*own);
    } else {
        // Text typed in edit mode that no key could hold stays as it is; it is still offered
        // to the clipboard as a reveal would.
        Edit1->selectAll();
        CopyKeyText(CheckBox1->isChecked());
        Edit1->setFocus();
    }
}

void TForm1::N6Click() {
    const QString question = QStringLiteral("ВНИМАНИЕ!!!\rУдаляется полностью список ключей [") +
                             Q(SessionState.ListName) +
                             QStringLiteral("] и пароль доступа к этому списку!") + "\r" +
                             QStringLiteral("Продолжить?");
    // Enter alone never deletes the list: "Нет" is the default.
    if (Platform::MessageBox(this, question, kCaption, Platform::BoxIcon::Warning,
                             Platform::BoxButtons::YesNo,
                             Platform::BoxAnswer::No) != Platform::BoxAnswer::Yes ||
        SessionEnded())
        return;

    // The list goes first: a deletion that fails ends the handler with its error report, and
    // the key pad goes on with the list as it was, rather than announce a deletion that did
    // not happen and quit.
    DeleteStoredList(Platform::Store(), SessionState.ListName, Platform::CurrentContext());
    for (std::string& key : SessionState.Keys)
        WipeText(key);
    WipeField(Edit1);
    Label2->clear();
    Platform::MessageBox(
        this, QStringLiteral("Значения ключей удалены.\rПароль обнулен!\rПрограмма будет закрыта!"),
        kCaption, Platform::BoxIcon::Warning);
    SessionState.Password.clear();
    SessionState.Record = {};
    Platform::EndProcessNow();
}
