#pragma once
#include "StoreMessages.h"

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
    }
}
