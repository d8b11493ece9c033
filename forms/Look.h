#pragma once
// The program's look: its fonts, bevelled panels and the bullet mask of password fields. Sizes
// are pixels at 96 dpi.

#include <QAccessible>
#include <QFont>
#include <QFrame>
#include <QIcon>

#include "Placement.h"

#include <vector>

class QComboBox;
class QLineEdit;
class QMenu;
class QWidget;

// The face that stands in on Linux for a family the layouts name ("Courier New" and "Arial" by
// the metric-compatible Liberation Mono and Liberation Sans, "MS Sans Serif" by Liberation Sans).
// Fonts ask for the stand-in by its own name: Qt holds no face under the layouts' names and
// would otherwise ask fontconfig for a fallback list for each font (the face drawn is the same).
QString LayoutFace(const char* layoutFamily);

// "Courier New", bold, by pixel height.
QFont CourierBold(int pixelHeight);
// "Arial" by pixel height.
QFont ArialFont(int pixelHeight);
// The windows' default font: "MS Sans Serif" 8 pt, 11 pixels high.
QFont SansSerif8();

// One of the program's pictures, ":/zvelta/<name>.png", with its twice as large twin on a
// scaled screen.
QIcon Picture(const char* name);

// A panel with an inner and an outer bevel, each none, lowered or raised.
class TBevelPanel : public QFrame {
public:
    enum class Bevel { None, Lowered, Raised };
    explicit TBevelPanel(QWidget* parent, Bevel inner = Bevel::None, Bevel outer = Bevel::None);
    void SetBevels(Bevel inner, Bevel outer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel inner_, outer_;
};

// Masks a field with "•" (cp1251 149) per character, or shows its text plainly.
void SetBulletMask(QLineEdit* field, bool masked);
bool HasBulletMask(const QLineEdit* field);

// A line edit in this font. Qt lays out a new line edit's (empty) text in the application's font
// before the widget's own font reaches it; that alone would load the default face, which none
// of the program's own windows draws with.
QLineEdit* NewLineEdit(QWidget* parent, const QFont& font);

// The screens of the desktop, each whole and less its panels.
std::vector<TScreen> DesktopScreens();

// A Wayland client cannot place its own windows: there the window system puts them (and snaps
// the key pad, if it does so at all), and their places on the desktop are not known to it.
bool WindowSystemPlacesWindows();

// Places a top-level window where it opens (OpeningPlace): centred over `over` when that is
// shown, otherwise at the centre of the screen the key pad is on (every window of the program
// belongs to it) when the key pad is shown, or else of the screen under the pointer; panels left
// out. Once the window is on screen its place is asked for again, with its frame then known: a
// window manager may have put it elsewhere, and Qt may have kept a place from the reparenting.
void OpenAt(QWidget* window, const QWidget* over = nullptr);

// Tells screen readers what a widget is where Qt's own answer is wrong: a frameless top-level
// window (Qt reports a mere client area) as QAccessible::Window, a label that acts as a link as
// QAccessible::Link, whose press action sends the label a Return key press (the label's owner
// handles it as a click). Call before the widget is first shown.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

// A combo box that screen readers know by its accessible name alone, with its current text as
// its value; its entries are told to them only where entriesTold (never where they are keys).
void KeepComboBoxName(QComboBox* box, bool entriesTold);

// Lets the keyboard stop on a menu's disabled items too (they still do nothing): the same keys
// then reach an item whichever items before it are enabled. Qt's menus skip them otherwise.
void KeepDisabledItemsReachable(QMenu* menu);

// Sets a widget's place and size in its parent, as the layout tables give them.
void Place(QWidget* widget, int left, int top, int width, int height);

#include <QComboBox>
#include <functional>
#include <memory>

// The tie between a combo box's close-up and its handler (TComboBox::TieCloseUp).
using TCloseUpTie = std::shared_ptr<const std::function<void()>>;

// A combo box that reports when its drop-down list closes, chosen or not.
//
// Its drop-down list is a window of its own that Qt builds as soon as the box's font or style
// changes; a box that starts hidden (the key pad's list view) would build it at construction
// for nothing. Until the box is first shown or dropped down, those changes reach the list when
// that happens instead: the list ends up as Qt would have left it.
class TComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs handler each time the drop-down closes, for as long as the returned tie lives. The
    // window that handles the close-up keeps the tie as a member of its own: the tie ends with
    // the window's own part, before QWidget's destructor closes a drop-down still open.
    [[nodiscard]] TCloseUpTie TieCloseUp(std::function<void()> handler);
    void showPopup() override;
    void hidePopup() override;
    // The drop-down as a scrolling list under the box: rows of rowHeight pixels, at most rows
    // of them at a time.
    void SetDropDownList(int rowHeight, int rows);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Gives the drop-down list the changes held back so far; from then on they go straight on.
    void SettleDropDownList();
    bool listSettled_ = false;
    bool fontChanged_ = false;
    bool styleChanged_ = false;
    int rowHeight_ = 0; // 0: Qt's own rows
    std::weak_ptr<const std::function<void()>> closeUp_;
};

// Dialog window flags of the program: a title, no title-bar buttons.
constexpr Qt::WindowFlags DialogWithoutButtons =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// The flags of a dialog owned by owner (transient for its window): without title-bar buttons,
// and kept on top when the owner's window is, since a window manager need not lift a transient
// window into its owner's layer by itself.
Qt::WindowFlags OwnedDialogFlags(const QWidget* owner);
