// Pages, key reveal and the clipboard of the key pad.
#include "Unit1.h"

#include "Placement.h"
#include "SessionState.h"
#include "Texts.h"
#include "XSelection.h"

#include <QAbstractNativeEventFilter>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QtGui/qguiapplication_platform.h>

#include <memory>

#include <xcb/xcb.h>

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

// The mime type by which password managers on Linux tell clipboard managers not to keep a
// copy in their history.
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8PlainText = QStringLiteral("text/plain;charset=utf-8");
const QString kUtf8String = QStringLiteral("UTF8_STRING");

bool FitsLatin1(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// A key on the clipboard: the plain text, marked secret.
//
// X clients ask for text as UTF8_STRING, or as STRING and TEXT, which are Latin-1. Qt's X11
// clipboard lists all three for "text/plain" and fills STRING and TEXT by converting to
// Latin-1, so a Cyrillic key would paste as question marks into a client that asks for
// STRING. A key that Latin-1 cannot hold is therefore listed under UTF8_STRING and
// text/plain;charset=utf-8 only (Qt still answers UTF8_STRING from the plain text), and
// StringTargetRefusal turns away a request for STRING or TEXT.
class KeyCopy : public QMimeData {
public:
    explicit KeyCopy(const QString& key)
        : withoutLatin1Targets_(QGuiApplication::platformName() == QLatin1String("xcb") &&
                                !FitsLatin1(key)) {
        setText(key);
        setData(kPasswordManagerHint, QByteArrayLiteral("secret"));
        if (withoutLatin1Targets_)
            setData(kUtf8PlainText, key.toUtf8());
    }

    bool WithoutLatin1Targets() const { return withoutLatin1Targets_; }

    QStringList formats() const override {
        QStringList listed = QMimeData::formats();
        if (withoutLatin1Targets_) {
            listed.removeAll(kPlainText);
            listed.prepend(kUtf8String);
        }
        return listed;
    }

    // The plain text stays available to whoever asks for it by name.
    bool hasFormat(const QString& type) const override {
        return type == kPlainText || formats().contains(type);
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType meta) const override {
        return QMimeData::retrieveData(type == kUtf8String ? kPlainText : type, meta);
    }

private:
    bool withoutLatin1Targets_;
};

const KeyCopy* HeldKeyCopy() {
    return dynamic_cast<const KeyCopy*>(QGuiApplication::clipboard()->mimeData());
}

// Answers "no" to an X client that asks the clipboard for a key as STRING or TEXT when the key
// is not Latin-1 text, instead of letting Qt send question marks.
class StringTargetRefusal : public QAbstractNativeEventFilter {
public:
    explicit StringTargetRefusal(xcb_connection_t* connection)
        : connection_(connection), clipboard_(InternedAtom(connection, "CLIPBOARD")),
          text_(InternedAtom(connection, "TEXT")) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST)
            return false;
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        if (request->selection != clipboard_ ||
            (request->target != XCB_ATOM_STRING && request->target != text_))
            return false;
        const KeyCopy* copy = HeldKeyCopy();
        if (copy == nullptr || !copy->WithoutLatin1Targets())
            return false;
        Refuse(*request);
        return true;
    }

private:
    // A selection notice with no property is the protocol's refusal.
    void Refuse(const xcb_selection_request_event_t& request) {
        SendSelectionNotice(connection_, request, XCB_ATOM_NONE);
    }

    xcb_connection_t* connection_;
    xcb_atom_t clipboard_;
    xcb_atom_t text_;
};

} // namespace

QToolButton* TForm1::NewKeyButton(QWidget* parent) {
    return new KeyButton(parent);
}

void TForm1::GuardClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The primary selection is never held: a key selected with the mouse in the unmasked field
    // would otherwise be there for any client to read, unmarked.
    connect(clipboard, &QClipboard::selectionChanged, this, [clipboard] {
        if (clipboard->ownsSelection())
            clipboard->clear(QClipboard::Selection);
    });
    // Whatever the program itself puts on the clipboard (Ctrl+C in the unmasked field included)
    // goes there as a key copy: marked secret, and without the Latin-1 targets when the text
    // is not Latin-1.
    connect(clipboard, &QClipboard::dataChanged, this, [clipboard] {
        if (clipboard->ownsClipboard() && HeldKeyCopy() == nullptr) {
            if (const QMimeData* data = clipboard->mimeData(); data && data->hasText())
                clipboard->setMimeData(new KeyCopy(data->text()), QClipboard::Clipboard);
        }
    });
    // At the end the copy is withdrawn: otherwise Qt hands what the program holds to the
    // session's clipboard manager, which would keep the key after the program has ended.
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [clipboard] {
        if (clipboard->ownsClipboard())
            clipboard->clear(QClipboard::Clipboard);
    });

    // One filter for the program's one X connection, kept until the process ends.
    static std::unique_ptr<StringTargetRefusal> refusal;
    if (refusal || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr && x11->connection() != nullptr) {
        refusal = std::make_unique<StringTargetRefusal>(x11->connection());
        qGuiApp->installNativeEventFilter(refusal.get());
    }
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
    Edit1->clear();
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
        QGuiApplication::clipboard()->setMimeData(new KeyCopy(text), QClipboard::Clipboard);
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
