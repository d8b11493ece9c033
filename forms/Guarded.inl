#pragma once
#include "KeyListStore.h"

template <class Handler> void Guarded(QWidget* owner, Handler&& handler) {
    try {
        handler();
    } catch (const StoreError& error) {
        Platform::ShowErrorReport(owner, QString::fromUtf8(error.what()));
    }
}
