#include "Unit4.h"

#include "EntryCheck.h"
#include "KeyListStore.h"
#include "Look.h"
#include "Platform.h"
#include "SessionState.h"
#include "StoreMessages.h"
#include "Texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// Calls `then` once, after the window's first exposure has been painted: the filter sees the
// expose event before Qt paints for it, and the call is queued behind that paint.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWindow* window, QObject* receiver, std::function<void()> then)
        : QObject(window), receiver_(receiver), then_(std::move(then)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, receiver_, then_);
            deleteLater();
        }
        return false;
    }

private:
    QObject* receiver_;
    std::function<void()> then_;
};

} // namespace

TForm4::TForm4(QWidget* parent)
    : TProgramDialog(parent, OwnedDialogFlags(parent),
                     QStringLiteral("Выбор списка сеансовых ключей"), 400, 90) {
    using Bevel = TBevelPanel::Bevel;

    Panel1 = new TBevelPanel(this, Bevel::Lowered, Bevel::None);
    Place(Panel1, 0, 0, 400, 90);
    Panel2 = new TBevelPanel(Panel1, Bevel::None, Bevel::Lowered);
    Place(Panel2, 8, 8, 385, 44);

    Label1 = new QLabel(QStringLiteral("Список ключей"), Panel2);
    Place(Label1, 9, 12, 130, 18);
    Label1->setFont(CourierBold(16));

    ComboBox1 = new TComboBox(Panel2);
    KeepComboBoxName(ComboBox1, true);
    Place(ComboBox1, 152, 6, 225, 26);
    ComboBox1->setFont(CourierBold(16));
    ComboBox1->setEditable(false);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setAccessibleName(QStringLiteral("Список ключей"));
    ComboBox1->setToolTip(QStringLiteral("Для создания нового списка выбрать \"Новый список\",  "
                                         "ввести название нового списка и нажать \"ОК\""));
    // A model of plain strings: the picker gets all the names at once (FormShow).
    ComboBox1->setModel(new QStringListModel({NewListMarker()}, ComboBox1));
    // Qt closes the drop-down before it applies the choice made in it; the close-up is handled
    // once the choice is in.
    comboBox1CloseUp_ = ComboBox1->TieCloseUp(
        [this] { QTimer::singleShot(0, this, [this] { ComboBox1CloseUp(); }); });
    Label1->setBuddy(ComboBox1);

    Button1 = new QPushButton(QStringLiteral("ОК"), Panel1);
    Place(Button1, 96, 58, 91, 25);
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), Panel1);
    Place(Button2, 208, 58, 89, 25);
    // A focused push button takes Enter: on "Отмена" it cancels; elsewhere "ОК" has it.
    Button2->setAutoDefault(true);

    ConnectGuarded(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
}

QString TForm4::NewListMarker() {
    return QStringLiteral("Новый список");
}

void TForm4::FormShow() {
    // The list names are the start-up's first read of the store: a store that fails here ends
    // the run, as one that fails to open does.
    std::vector<std::string> names;
    try {
        names = Platform::StoredListNames();
    } catch (const StoreError& error) {
        Platform::ShowErrorReport(this, StoreErrorText(error));
        Platform::EndProcessFailed();
    }
    // All the names given to the box at once: added one at a time, each would be a model
    // change of its own, and the box's own model would keep an item object with a map of
    // values for each name.
    QStringList items;
    items.reserve(static_cast<qsizetype>(names.size()) + 1);
    for (const std::string& name : names)
        items.append(Q(name));
    const bool anyList = !items.isEmpty();
    items.append(NewListMarker());
    static_cast<QStringListModel*>(ComboBox1->model())->setStringList(items);
    ComboBox1->setCurrentIndex(anyList ? 0 : -1);
    ComboBox1->setFocus();
    // The store's check of the whole file starts once the names are on the screen and reads the
    // file on a thread of its own, so that the picker answers meanwhile; a damaged store is
    // reported when the check ends. A list chosen before then waits for it (every read and write
    // goes through Platform::Store).
    if (QWindow* window = windowHandle())
        new AfterFirstPaint(window, this, [this] {
            Platform::CheckStoreApart(this, [this] {
                try {
                    Platform::CheckStore();
                } catch (const StoreError& error) {
                    Platform::ShowErrorReport(this, StoreErrorText(error));
                    Platform::EndProcessFailed();
                }
            });
        });
}

void TForm4::ComboBox1CloseUp() {
    if (ComboBox1->currentText() == NewListMarker()) {
        ComboBox1->setEditable(true);
        ComboBox1->setInsertPolicy(QComboBox::NoInsert);
        // No completion: a new name that begins like a stored one must stay as typed.
        ComboBox1->setCompleter(nullptr);
        ComboBox1->lineEdit()->clear();
        ComboBox1->setFocus();
    } else if (ComboBox1->isEditable()) {
        const QString text = ComboBox1->currentText();
        ComboBox1->setEditable(false);
        // Back to pick only, the box shows the item that was chosen.
        ComboBox1->setCurrentIndex(
            ComboBox1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
}

void TForm4::Button1Click() {
    QWidget* owner = parentWidget() ? parentWidget() : this;
    const auto caption = QStringLiteral("Новое имя списка ключей");
    const auto accepted =
        AcceptEntry(owner, ComboBox1->currentText(), MaxListNameLength, caption,
                    {QStringLiteral("Имя списка содержит знаки, которые программа не может "
                                    "сохранить.\rВведите имя русскими или латинскими буквами, "
                                    "цифрами и знаками."),
                     QStringLiteral("Имя списка длиннее 255 знаков.")});
    if (!accepted) {
        ComboBox1->setFocus();
        return;
    }
    const std::string name(accepted->view());
    // A list stored under such a name before names were checked can still be opened.
    if (HasControlCharacter(name) &&
        ComboBox1->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        Platform::MessageBox(owner,
                             QStringLiteral("Имя списка содержит управляющие знаки (например, "
                                            "табуляцию или перевод строки).\rВведите имя "
                                            "русскими или латинскими буквами, цифрами и знаками."),
                             caption, Platform::BoxIcon::Error);
        ComboBox1->setFocus();
        return;
    }
    SessionState.ListName = name;
    if (SessionState.ListName.empty()) {
        Platform::MessageBox(owner, QStringLiteral("Необходимо ввести новое имя списка ключей!"),
                             caption, Platform::BoxIcon::Error);
        ComboBox1->setFocus();
    } else if (Q(SessionState.ListName) == NewListMarker()) {
        Platform::MessageBox(
            owner, QStringLiteral("Данное имя для списка ключей не может быть присвоено!"), caption,
            Platform::BoxIcon::Error);
        ComboBox1->setFocus();
    } else {
        accept();
    }
}

void TForm4::Button2Click() {
    Platform::EndProcessNow();
}
