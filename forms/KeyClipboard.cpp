#include "KeyClipboard.h"

#include "XSelection.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace {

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
// is not Latin-1 text, instead of letting Qt send question marks. A MULTIPLE request asks for
// several targets at once through a list of (target, property) pairs on the client's window;
// there the STRING and TEXT pairs get None for their property, the protocol's refusal of one
// pair, and Qt answers the rest of the list (it passes over pairs without a property).
class StringTargetRefusal : public QAbstractNativeEventFilter {
public:
    explicit StringTargetRefusal(xcb_connection_t* connection)
        : connection_(connection), clipboard_(InternedAtom(connection, "CLIPBOARD")),
          text_(InternedAtom(connection, "TEXT")), multiple_(InternedAtom(connection, "MULTIPLE")) {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST)
            return false;
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        if (request->selection != clipboard_ ||
            (!IsLatin1Target(request->target) && request->target != multiple_))
            return false;
        const KeyCopy* copy = HeldKeyCopy();
        if (copy == nullptr || !copy->WithoutLatin1Targets())
            return false;
        if (request->target == multiple_) {
            RefuseLatin1Pairs(*request);
            return false; // Qt answers what is left
        }
        Refuse(*request);
        return true;
    }

private:
    bool IsLatin1Target(xcb_atom_t target) const {
        return target == XCB_ATOM_STRING || target == text_;
    }

    // A selection notice with no property is the protocol's refusal.
    void Refuse(const xcb_selection_request_event_t& request) {
        SendSelectionNotice(connection_, request, XCB_ATOM_NONE);
    }

    // Rewrites the client's list of pairs with None for the property of every STRING and TEXT
    // pair. A list that cannot be read is left to Qt, which refuses it whole.
    void RefuseLatin1Pairs(const xcb_selection_request_event_t& request) {
        if (request.property == XCB_ATOM_NONE)
            return;
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection_, 0, request.requestor, request.property,
                             XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPairs * 2);
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        if (!reply || reply->format != 32 || reply->bytes_after != 0)
            return;
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        std::vector<xcb_atom_t> pairs(atoms, atoms + count - count % 2);
        bool changed = false;
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            if (IsLatin1Target(pairs[i]) && pairs[i + 1] != XCB_ATOM_NONE) {
                pairs[i + 1] = XCB_ATOM_NONE;
                changed = true;
            }
        }
        if (!changed)
            return;
        // Sent before Qt reads the list on the same connection, so Qt reads this one.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            reply->type, 32, static_cast<std::uint32_t>(pairs.size()),
                            pairs.data());
        xcb_flush(connection_);
    }

    // More pairs than a clipboard client asks for at once; a longer list is left to Qt.
    static constexpr std::uint32_t kMaxPairs = 256;

    xcb_connection_t* connection_;
    xcb_atom_t clipboard_;
    xcb_atom_t text_;
    xcb_atom_t multiple_;
};

} // namespace

QMimeData* NewKeyCopy(const QString& key) {
    return new KeyCopy(key);
}

void CopyKeyToClipboard(const QString& key) {
    QGuiApplication::clipboard()->setMimeData(NewKeyCopy(key), QClipboard::Clipboard);
}

void GuardClipboard(QObject* context) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The primary selection is never held: a key selected with the mouse in the unmasked field
    // would otherwise be there for any client to read, unmarked.
    QObject::connect(clipboard, &QClipboard::selectionChanged, context, [clipboard] {
        if (clipboard->ownsSelection())
            clipboard->clear(QClipboard::Selection);
    });
    // Whatever the program itself puts on the clipboard (Ctrl+C in the unmasked field included)
    // goes there as a key copy: marked secret, and without the Latin-1 targets when the text
    // is not Latin-1.
    QObject::connect(clipboard, &QClipboard::dataChanged, context, [clipboard] {
        if (clipboard->ownsClipboard() && HeldKeyCopy() == nullptr) {
            if (const QMimeData* data = clipboard->mimeData(); data && data->hasText())
                clipboard->setMimeData(NewKeyCopy(data->text()), QClipboard::Clipboard);
        }
    });
    // At the end the copy is withdrawn: otherwise Qt hands what the program holds to the
    // session's clipboard manager, which would keep the key after the program has ended.
    QObject::connect(qGuiApp, &QCoreApplication::aboutToQuit, context, [clipboard] {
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
