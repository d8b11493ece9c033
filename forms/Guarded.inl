#pragma once
#include "StoreMessages.h"

#include <QObject>

#include <exception>
#include <utility>

template <class Handler> void Guarded(QWidget* owner, Handler&& handler) {
    try {
        handler();
    } catch (const StaleListError& error) {
        // Another running copy changed the list under this one: nothing was written, and
        // nothing this copy holds fits the list any more, so the run ends.
        Platform::MessageBox(owner, StoreErrorText(error), QStringLiteral("Звельта"),
                             Platform::BoxIcon::Error);
        Platform::EndProcessNow();
    } catch (const StoreError& error) {
        Platform::ShowErrorReport(owner, StoreErrorText(error));
        // Without the memory a password's key takes, the run cannot go on with its list.
        if (error.Kind() == StoreErrorKind::NoMemory)
            Platform::EndProcessFailed();
    } catch (const std::exception& error) {
        // Nothing else a handler meets may end the process unannounced: it is said, and the
        // run ends.
        Platform::ShowErrorReport(owner, UnexpectedFailureText(error));
        Platform::EndProcessFailed();
    }
}

// Runs owner's handler with the given arguments the way the event loop does.
template <class Owner, class... Params, class... Args>
void Guarded(Owner* owner, void (Owner::*handler)(Params...), Args&&... args) {
    Guarded(owner, [&] { (owner->*handler)(std::forward<Args>(args)...); });
}

// Connects a signal to owner's handler, run guarded, with the given arguments (a copy of each
// is kept); the signal's own arguments are not passed on.
template <class Sender, class Signal, class Owner, class... Params, class... Args>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, Owner* owner,
                                       void (Owner::*handler)(Params...), Args... args) {
    return QObject::connect(sender, signal, owner,
                            [owner, handler, args...] { Guarded(owner, handler, args...); });
}
