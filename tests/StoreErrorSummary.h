#pragma once
// A store error in a few words of its data, for tables of expected failures: what the store was
// doing, on which value or list, and what went wrong ("write k7: read-only", "open: busy").

#include "Cp1251.h"
#include "KeyListStore.h"

#include <functional>
#include <string>

// The callers catch a refusal at opening as StoreOpenError and a stale write as StaleListError;
// an error raised as another class is marked as such.
inline std::string Summary(const StoreError& error) {
    const StoreFailure& f = error.Failure();
    std::string text;
    switch (f.operation) {
    case StoreOperation::Open:
        text = "open";
        break;
    case StoreOperation::Read:
        text = "read";
        break;
    case StoreOperation::Write:
        text = "write " + f.valueName;
        break;
    case StoreOperation::Delete:
        text = "delete " + cp1251::ToUtf8(f.listName);
        break;
    case StoreOperation::Remember:
        text = "remember";
        break;
    }
    text += std::string(": ") + StoreErrorKindName(f.kind);
    const bool aboutTheList =
        f.kind == StoreErrorKind::StaleList || f.kind == StoreErrorKind::ListDeleted;
    if (aboutTheList)
        text += " " + cp1251::ToUtf8(f.listName);
    const bool asOpen = dynamic_cast<const StoreOpenError*>(&error) != nullptr;
    const bool asStale = dynamic_cast<const StaleListError*>(&error) != nullptr;
    if (asOpen != (f.operation == StoreOperation::Open) || asStale != aboutTheList)
        text = "raised as the wrong class: " + text;
    return text;
}

// What an operation raised: the error's summary ("no error" when none) and its data.
struct Raised {
    std::string summary;
    StoreFailure failure;
};

inline Raised RaisedBy(const std::function<void()>& operation) {
    try {
        operation();
        return {"no error", {}};
    } catch (const StoreError& error) {
        return {Summary(error), error.Failure()};
    }
}

// The summary of the store error an operation raises, or "no error".
inline std::string ErrorOf(const std::function<void()>& operation) {
    return RaisedBy(operation).summary;
}
