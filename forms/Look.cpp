#include "Look.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QWindow>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The application's style with a few of its hints answered otherwise. Each is made once, at its
// first use, and kept until the program ends.
class HintedStyle : public QProxyStyle {
public:
    explicit HintedStyle(std::initializer_list<std::pair<StyleHint, int>> hints) : hints_(hints) {
        setParent(qApp);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        for (const auto& [changed, answer] : hints_)
            if (hint == changed)
                return answer;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    std::vector<std::pair<StyleHint, int>> hints_;
};

QStyle* TheBulletStyle() {
    // The bullet (cp1251 149) for each character, and never a typed character shown, not even
    // for a moment.
    static QStyle* style = new HintedStyle({{QStyle::SH_LineEdit_PasswordCharacter, 0x2022},
                                            {QStyle::SH_LineEdit_PasswordMaskDelay, 0}});
    return style;
}

class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(int rowHeight, QObject* parent)
        : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight_};
    }

private:
    int rowHeight_;
};

QFont Font(const char* family, int pixelHeight, bool bold) {
    QFont font(LayoutFace(family));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// Reads one of our PNG pictures. With the format named and detection off, Qt's reader goes
// straight to its own PNG decoder; otherwise it loads every image format plugin (and the JPEG
// library) first, to ask each whether it reads PNG.
QImage ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

constexpr const char* kAccessibleRole = "zveltaAccessibleRole";

// A label that acts as a link: named by its text, pressed by a Return key press.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}
    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                text = label->text();
        return text;
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QCoreApplication::postEvent(
            widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    }
};

// A combo box named by its accessible name alone: Qt's own combo box on Linux is named by its
// current entry, so a screen reader would hear a list's name, or a key. Its current text is its
// value; the drop-down opens and closes as Qt's does. Where its entries may be told (never where
// they are keys: the key pad's list view), the drop-down's list (and the entry field while the
// box is editable) are its children, the chosen entry is selected in that list, and the text the
// box shows is its text: Qt's bridge to AT-SPI carries neither a combo box's value nor a
// selection of its own, but it carries those two.
constexpr const char* kEntriesTold = "zveltaEntriesTold";

void SelectChosenEntry(QComboBox* box);

// The box's drop-down list, made now if it was not yet (the box makes it when first asked for
// it), with the chosen entry selected in a list made here.
QAbstractItemView* ListOf(QComboBox* box) {
    const bool made = box->findChild<QAbstractItemView*>() != nullptr;
    QAbstractItemView* list = box->view();
    if (!made)
        SelectChosenEntry(box);
    return list;
}

class NamedComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NamedComboBoxAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ComboBox) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface && EntriesTold())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return Shown();
        return QAccessibleWidget::text(kind);
    }

    // The text it shows, read only.
    QString text(int startOffset, int endOffset) const override {
        return Shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    int cursorPosition() const override {
        return Box()->isEditable() ? Box()->lineEdit()->cursorPosition() : 0;
    }
    void setCursorPosition(int) override {}
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }
    int childCount() const override {
        if (!EntriesTold())
            return 0;
        return Box()->isEditable() ? 2 : 1;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return QAccessible::queryAccessibleInterface(
            index == 0 ? static_cast<QObject*>(ListOf(Box())) : Box()->lineEdit());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; child && i < childCount(); ++i)
            if (child->object() ==
                (i == 0 ? static_cast<QObject*>(ListOf(Box())) : Box()->lineEdit()))
                return i;
        return -1;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = ListOf(Box())->isVisible();
        state.editable = Box()->isEditable();
        return state;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (ListOf(Box())->isVisible())
            Box()->hidePopup();
        else
            Box()->showPopup();
    }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
    bool EntriesTold() const { return Box()->property(kEntriesTold).toBool(); }
    QString Shown() const {
        return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
    }
};

// Selects the box's chosen entry in its drop-down's list, which Qt leaves as it was when the list
// last closed (or unselected), so that the entry's item tells a screen reader it is the chosen one.
// A list not made yet is left so: the box makes it only when it drops down (which selects the
// chosen entry itself) or a screen reader asks for it (ListOf), and not at every start.
void SelectChosenEntry(QComboBox* box) {
    const auto* list = box->findChild<QAbstractItemView*>();
    if (!list)
        return;
    QItemSelectionModel* selection = list->selectionModel();
    if (!selection)
        return;
    const QModelIndex chosen = box->model()->index(box->currentIndex(), box->modelColumn());
    if (chosen.isValid())
        selection->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
    else
        selection->clear();
}

QAccessibleInterface* AccessibleByRole(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kAccessibleRole);
    if (!role.isValid())
        return nullptr;
    if (role.toInt() == QAccessible::Link)
        return new LinkAccessible(widget);
    if (role.toInt() == QAccessible::ComboBox && qobject_cast<QComboBox*>(widget))
        return new NamedComboBoxAccessible(widget);
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

TRect RectOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// The key pad, the window all the program's windows belong to; none for the key pad itself.
const QWidget* KeyPadOf(const QWidget* window) {
    const QWidget* root = window;
    while (root->parentWidget())
        root = root->parentWidget()->window();
    return root == window ? nullptr : root;
}

// What a window's opening place was decided from, kept to decide it again with its frame.
struct OpeningPlaceAsked {
    std::optional<TRect> over;
    std::optional<TRect> keyPad;
    TPoint pointer;
    QPoint PlaceFor(QSize frame) const {
        const TPoint place =
            OpeningPlace(frame.width(), frame.height(), over, keyPad, pointer, DesktopScreens());
        return {place.X, place.Y};
    }
};

constexpr const char* kPlaceOnceMapped = "zveltaPlaceOnceMapped";

// Asks once more for a window's opening place when it is first exposed, its frame then known:
// a window manager may have put it elsewhere, or have taken the place asked for as the frame's
// rather than the window's, and a reparenting one may have left Qt with the frame's first place,
// (0,0), with no later event to correct it. The window's own place is asked for: Qt would take a
// frame's place for the window's where the window manager honours the window's own.
class PlaceOnceMapped : public QObject {
public:
    PlaceOnceMapped(QWidget* window, OpeningPlaceAsked asked)
        : QObject(window), asked_(std::move(asked)) {
        setObjectName(QString::fromLatin1(kPlaceOnceMapped));
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* handle = static_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || !handle->isExposed())
            return false;
        handle->removeEventFilter(this);
        const QMargins frame = handle->frameMargins();
        const QPoint place =
            asked_.PlaceFor(handle->size().grownBy(frame)) + QPoint(frame.left(), frame.top());
        if (handle->position() != place)
            handle->setPosition(place);
        deleteLater();
        return false;
    }

private:
    OpeningPlaceAsked asked_;
};

} // namespace

QString LayoutFace(const char* layoutFamily) {
    static const struct {
        const char* layoutFamily;
        const char* standIn;
    } kStandIns[] = {
        {"Courier New", "Liberation Mono"},
        {"Arial", "Liberation Sans"},
        // No face on Linux has the metrics of "MS Sans Serif", and fontconfig's own fallback
        // for it is too wide for the layouts; the Arial-metric Liberation Sans comes nearest.
        {"MS Sans Serif", "Liberation Sans"},
    };
    for (const auto& entry : kStandIns)
        if (std::strcmp(entry.layoutFamily, layoutFamily) == 0)
            return QString::fromLatin1(entry.standIn);
    return QString::fromLatin1(layoutFamily);
}

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleByRole);
        return true;
    }();
    (void)installed;
    widget->setProperty(kAccessibleRole, static_cast<int>(role));
    // Qt keeps the interface it made for the widget; one made before the role was set (a screen
    // reader already listening, a caption set at construction) gives way to the right one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void KeepComboBoxName(QComboBox* box, bool entriesTold) {
    box->setProperty(kEntriesTold, entriesTold);
    SetAccessibleRole(box, QAccessible::ComboBox);
    if (entriesTold) {
        // Queued: a new list of entries (a model reset) clears the selection after the box has
        // reported its chosen entry.
        QObject::connect(
            box, &QComboBox::currentIndexChanged, box, [box] { SelectChosenEntry(box); },
            Qt::QueuedConnection);
        SelectChosenEntry(box);
    }
}

QIcon Picture(const char* name) {
    const QString path = QStringLiteral(":/zvelta/") + QString::fromLatin1(name);
    QIcon picture(QPixmap::fromImage(ReadPng(path + QStringLiteral(".png"))));
    if (qApp->devicePixelRatio() > 1.0) {
        QImage twice = ReadPng(path + QStringLiteral("@2x.png"));
        twice.setDevicePixelRatio(2.0);
        picture.addPixmap(QPixmap::fromImage(twice));
    }
    return picture;
}

QFont CourierBold(int pixelHeight) {
    return Font("Courier New", pixelHeight, true);
}
QFont ArialFont(int pixelHeight) {
    return Font("Arial", pixelHeight, false);
}
QFont SansSerif8() {
    return Font("MS Sans Serif", 11, false);
}

TBevelPanel::TBevelPanel(QWidget* parent, Bevel inner, Bevel outer)
    : QFrame(parent), inner_(inner), outer_(outer) {
    setAutoFillBackground(true);
}

void TBevelPanel::SetBevels(Bevel inner, Bevel outer) {
    inner_ = inner;
    outer_ = outer;
    update();
}

void TBevelPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    QRect box = rect().adjusted(0, 0, -1, -1);
    auto draw = [&](Bevel bevel) {
        if (bevel == Bevel::None)
            return;
        const QColor topLeft = bevel == Bevel::Raised ? light : dark;
        const QColor bottomRight = bevel == Bevel::Raised ? dark : light;
        painter.setPen(topLeft);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
        box.adjust(1, 1, -1, -1);
    };
    draw(outer_);
    draw(inner_);
}

void SetBulletMask(QLineEdit* field, bool masked) {
    if (field->style() != TheBulletStyle())
        field->setStyle(TheBulletStyle());
    field->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

bool HasBulletMask(const QLineEdit* field) {
    return field->echoMode() == QLineEdit::Password;
}

QLineEdit* NewLineEdit(QWidget* parent, const QFont& font) {
    // QGuiApplication's setter only swaps the font new texts start from; QApplication's would
    // also drop the fonts the platform theme gives menus and tooltips, and tell every window.
    const QFont applicationFont = QGuiApplication::font();
    QGuiApplication::setFont(font);
    auto* field = new QLineEdit(parent);
    QGuiApplication::setFont(applicationFont);
    field->setFont(font);
    return field;
}

std::vector<TScreen> DesktopScreens() {
    std::vector<TScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({RectOf(screen->geometry()), RectOf(screen->availableGeometry())});
    return screens;
}

bool WindowSystemPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void OpenAt(QWidget* window, const QWidget* over) {
    std::optional<TRect> overFrame;
    if (over && over->isVisible())
        overFrame = RectOf(over->frameGeometry());
    std::optional<TRect> keyPadFrame;
    if (const QWidget* keyPad = KeyPadOf(window); keyPad && keyPad->isVisible())
        keyPadFrame = RectOf(keyPad->frameGeometry());
    const QPoint pointer = QCursor::pos();
    const OpeningPlaceAsked asked{overFrame, keyPadFrame, {pointer.x(), pointer.y()}};
    // The frame the window manager draws around the window: known once it has framed it, and
    // until then taken to be like the frame of the window it opens over.
    QMargins frame;
    if (window->windowHandle())
        frame = window->windowHandle()->frameMargins();
    if (frame.isNull() && over && over->isVisible() && over->windowHandle())
        frame = over->windowHandle()->frameMargins();
    // The window's own place, inside the frame.
    window->setGeometry(
        QRect(asked.PlaceFor(window->size().grownBy(frame)) + QPoint(frame.left(), frame.top()),
              window->size()));
    if (WindowSystemPlacesWindows() || !window->windowHandle())
        return;
    for (QObject* pending : window->findChildren<QObject*>(QString::fromLatin1(kPlaceOnceMapped),
                                                           Qt::FindDirectChildrenOnly))
        delete pending;
    new PlaceOnceMapped(window, asked);
}

Qt::WindowFlags OwnedDialogFlags(const QWidget* owner) {
    Qt::WindowFlags flags = DialogWithoutButtons;
    if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

void KeepDisabledItemsReachable(QMenu* menu) {
    static QStyle* style = new HintedStyle({{QStyle::SH_Menu_AllowActiveAndDisabled, 1}});
    menu->setStyle(style);
}

void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
}

void TComboBox::SetDropDownList(int rowHeight, int rows) {
    // A drop-down list under the box, of at most maxVisibleItems rows, rather than a menu over
    // it as tall as its entries.
    static QStyle* style = new HintedStyle({{QStyle::SH_ComboBox_Popup, 0}});
    setStyle(style);
    rowHeight_ = rowHeight;
    if (listSettled_)
        view()->setItemDelegate(new FixedRowDelegate(rowHeight, view()));
    setMaxVisibleItems(rows);
}

void TComboBox::changeEvent(QEvent* event) {
    if (!listSettled_ &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        (event->type() == QEvent::FontChange ? fontChanged_ : styleChanged_) = true;
        QWidget::changeEvent(event); // what QComboBox adds concerns its list
        return;
    }
    QComboBox::changeEvent(event);
}

void TComboBox::SettleDropDownList() {
    if (listSettled_)
        return;
    listSettled_ = true;
    // In the order Qt would have seen them: the font comes first in every box built here.
    if (fontChanged_) {
        QEvent change(QEvent::FontChange);
        QComboBox::changeEvent(&change);
    }
    if (styleChanged_) {
        QEvent change(QEvent::StyleChange);
        QComboBox::changeEvent(&change);
    }
    if (rowHeight_ > 0)
        view()->setItemDelegate(new FixedRowDelegate(rowHeight_, view()));
}

void TComboBox::showEvent(QShowEvent* event) {
    SettleDropDownList();
    QComboBox::showEvent(event);
}

void TComboBox::showPopup() {
    SettleDropDownList();
    QComboBox::showPopup();
}

TCloseUpTie TComboBox::TieCloseUp(std::function<void()> handler) {
    auto tie = std::make_shared<const std::function<void()>>(std::move(handler));
    closeUp_ = tie;
    return tie;
}

void TComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (const TCloseUpTie handler = closeUp_.lock())
        (*handler)();
}
