// Pages, key reveal and the clipboard of the key pad.
#include "Unit1.h"

#include "EntryCheck.h"
#include "KeyClipboard.h"
#include "Placement.h"
#include "SessionState.h"
#include "Texts.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace {

// Label2 ends just left of Edit1 whatever its caption: it is as wide as its caption and grows
// to the left.
constexpr int kLabel2Right = 249;

void FitKeyNumberLabel(QLabel* label) {
    const QRect place = label->geometry();
    const int width = label->fontMetrics().horizontalAdvance(label->text());
    label->setGeometry(kLabel2Right - width, place.top(), width, place.height());
}

// Every caption change of the label asks its parent for a new layout once the window is on
// screen; the label is fitted to its new caption before it is painted, whoever set it.
class KeyNumberLabelFit : public QObject {
public:
    explicit KeyNumberLabelFit(QLabel* label) : QObject(label), label_(label) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            FitKeyNumberLabel(label_);
        return false;
    }

private:
    QLabel* label_;
};

// A key button: the toolkit's tool-button frame (raised, or flat with the frame only under the
// mouse), with the caption and the key picture right of it centred as one group.
class KeyButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);

        constexpr int spacing = 4;
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const QSize picture = iconSize();
        QPoint origin((width() - textWidth - spacing - picture.width()) / 2, 0);
        if (option.state & QStyle::State_Sunken)
            origin += QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                             style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
        const QRect textRect(origin, QSize(textWidth, height()));
        style()->drawItemText(&painter, textRect, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                              isEnabled(), text(), QPalette::ButtonText);
        const QRect pictureRect(origin.x() + textWidth + spacing,
                                origin.y() + (height() - picture.height()) / 2, picture.width(),
                                picture.height());
        icon().paint(&painter, pictureRect, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

} // namespace

QToolButton* TForm1::NewKeyButton(QWidget* parent) {
    return new KeyButton(parent);
}

void TForm1::AnchorLabel2() {
    Label2->parentWidget()->installEventFilter(new KeyNumberLabelFit(Label2));
    FitKeyNumberLabel(Label2);
}

void TForm1::KeyNumber() {
    for (int n = 1; n <= KeysPerPage; ++n)
        SpeedButton(n)->setText(QString::number(SessionState.FirstNumber + n - 1));
}

void TForm1::ButtonFlat() {
    for (int n = 1; n <= KeysPerPage; ++n)
        SpeedButton(n)->setAutoRaise(false);
    // A slot of blanks is a set key: only the empty text counts as empty.
    const int page = SessionState.PageIndex;
    for (int n = 1; n <= KeysPerPage; ++n)
        if (SessionState.Keys[SlotOf(page, n)].empty())
            SpeedButton(n)->setAutoRaise(true);
    // What a screen reader says of each button: its key's number and whether the slot holds a
    // key, never the key itself.
    for (int n = 1; n <= KeysPerPage; ++n)
        SpeedButton(n)->setAccessibleName((SessionState.Keys[SlotOf(page, n)].empty()
                                               ? QStringLiteral("Ключ %1, пусто")
                                               : QStringLiteral("Ключ %1, задан"))
                                              .arg(SlotOf(page, n)));
}

void TForm1::SelectPage(int page) {
    SessionState.FirstNumber = SlotOf(page, 1);
    KeyNumber();
    SessionState.PageIndex = page;
    Label2->clear();
    FitKeyNumberLabel(Label2);
    WipeField(Edit1);
    ButtonFlat();
}

void TForm1::N12Click() {
    SelectPage(1);
}
void TForm1::N101Click() {
    SelectPage(2);
}
void TForm1::N201Click() {
    SelectPage(3);
}
void TForm1::N401Click() {
    SelectPage(4);
}

void TForm1::SpeedButtonClick(int n) {
    const int number = SpeedButton(n)->text().toInt();
    SessionState.SelectedNumber = std::to_string(number);
    Label2->setText(Q(SessionState.SelectedNumber) + QLatin1Char('-'));
    FitKeyNumberLabel(Label2);
    if (N5->isChecked()) {
        EditModePress(n);
        return;
    }
    KeyReveal(SessionState.Keys[SlotOf(SessionState.PageIndex, n)]);
}

void TForm1::KeyReveal(const std::string& text) {
    Edit1->setText(Q(text));
    Edit1->selectAll();
    CopyKeyText(CheckBox1->isChecked());
    Edit1->setFocus();
}

void TForm1::CopyKeyText(bool wanted) {
    // The field's text is plain whatever its mask, so it is taken directly: the mask is never
    // lifted and the plain key is never drawn. An empty field copies nothing and leaves the
    // clipboard as it was.
    const QString text = Edit1->text();
    if (wanted && !text.isEmpty())
        CopyKeyToClipboard(text);
    Edit1->selectAll();
}

void TForm1::N7Click() {
    const bool masked = !N7->isChecked();
    N7->setChecked(masked);
    SetEdit1Masked(masked);
}

void TForm1::N8Click() {
    CopyKeyText(true);
}
