/*
 * Turns a store failure into the English technical text that what() returns. StoreErrorKindName
 * gives each kind its name. DescribeStoreFailure puts together the operation, the file, the kind,
 * and the fields that the kind or their own contents call for. The StoreError constructor keeps
 * that text in its runtime_error base next to the failure itself. List names are cp1251 and are
 * converted to UTF-8 for the text; value names, paths and details are appended as they are.
 */
#include "StoreError.h"

#include "Cp1251.h"

#include <cstdio>
#include <cstring>

// Other shares the final return with any value outside the listed cases, so every kind gets a
// name.
const char* StoreErrorKindName(StoreErrorKind kind) {
    switch (kind) {
    case StoreErrorKind::SystemError:
        return "system error";
    case StoreErrorKind::SymbolicLink:
        return "symbolic link";
    case StoreErrorKind::NotAFolder:
        return "not a folder";
    case StoreErrorKind::NotARegularFile:
        return "not a regular file";
    case StoreErrorKind::ForeignOwner:
        return "owned by another user";
    case StoreErrorKind::OpenToOthers:
        return "open to others";
    case StoreErrorKind::WritableAbove:
        return "folder above writable by others";
    case StoreErrorKind::ForeignLink:
        return "link on the way owned by another user";
    case StoreErrorKind::CannotOpen:
        return "cannot open";
    case StoreErrorKind::NotAStore:
        return "not a store";
    case StoreErrorKind::Damaged:
        return "damaged";
    case StoreErrorKind::ForeignDatabase:
        return "database of another program";
    case StoreErrorKind::NewerFormat:
        return "newer format";
    case StoreErrorKind::NotCreated:
        return "not created";
    case StoreErrorKind::JournalLeft:
        return "journal left";
    case StoreErrorKind::JournalPending:
        return "journal pending";
    case StoreErrorKind::Busy:
        return "busy";
    case StoreErrorKind::ReadOnly:
        return "read-only";
    case StoreErrorKind::Full:
        return "full";
    case StoreErrorKind::IoError:
        return "I/O error";
    case StoreErrorKind::JournalNotCreated:
        return "journal not created";
    case StoreErrorKind::Moved:
        return "moved or replaced";
    case StoreErrorKind::StaleList:
        return "stale list";
    case StoreErrorKind::ListDeleted:
        return "list deleted";
    case StoreErrorKind::SealBroken:
        return "list damaged";
    case StoreErrorKind::NoMemory:
        return "no memory for the derivation";
    case StoreErrorKind::Other:
        break;
    }
    return "other";
}

std::string DescribeStoreFailure(const StoreFailure& failure) {
    std::string text;
    switch (failure.operation) {
    case StoreOperation::Open:
        text = "opening";
        break;
    case StoreOperation::Read:
        text = "reading";
        break;
    case StoreOperation::Write:
        text = "writing '" + failure.valueName + "' to";
        break;
    case StoreOperation::Delete:
        text = "deleting list '" + cp1251::ToUtf8(failure.listName) + "' from";
        break;
    case StoreOperation::Remember:
        text = "reading the lists remembered in";
        break;
    }
    // Remember concerns the file of remembered lists and every other operation concerns the store.
    // For example, a Write of "k7" to "a.db" that fails with Full reads: writing 'k7' to store
    // "a.db" failed: full.
    text += (failure.operation == StoreOperation::Remember ? " file \"" : " store \"") +
            failure.path + "\" failed: ";
    text += StoreErrorKindName(failure.kind);
    // The list name follows the kind's name for the four kinds that concern one list: StaleList,
    // ListDeleted, SealBroken and NoMemory. SealBroken also names the value that failed.
    if (failure.kind == StoreErrorKind::StaleList || failure.kind == StoreErrorKind::ListDeleted)
        text += " '" + cp1251::ToUtf8(failure.listName) + "'";
    if (failure.kind == StoreErrorKind::SealBroken || failure.kind == StoreErrorKind::NoMemory)
        text += " '" + cp1251::ToUtf8(failure.listName) + "'";
    if (failure.kind == StoreErrorKind::SealBroken)
        text += " (value '" + failure.valueName + "')";
    // The remaining parts come in a fixed order, each only when its field is set or its kind uses
    // it: folder, memory, owner uids, mode, detail, then the SQLite and system codes.
    if (!failure.folder.empty())
        text += " (folder \"" + failure.folder + "\")";
    if (failure.kind == StoreErrorKind::NoMemory)
        text += " (" + std::to_string(failure.memoryBytes) + " bytes)";
    if (failure.kind == StoreErrorKind::ForeignOwner || failure.kind == StoreErrorKind::ForeignLink)
        text += " (owner uid " + std::to_string(failure.ownerUid) + ", running as uid " +
                std::to_string(failure.processUid) + ")";
    if (failure.kind == StoreErrorKind::OpenToOthers ||
        failure.kind == StoreErrorKind::WritableAbove) {
        char mode[16];
        // The permission bits are printed in octal with four digits, so a mode of 493 appears as
        // "(mode 0755)".
        std::snprintf(mode, sizeof mode, "%04o", failure.mode);
        text += std::string(" (mode ") + mode + ")";
    }
    if (!failure.detail.empty())
        text += ": " + failure.detail;
    if (failure.sqliteCode != 0)
        text += " [SQLite " + std::to_string(failure.sqliteCode) + "]";
    // systemError is an errno value, which strerror turns into the system's own message.
    if (failure.systemError != 0)
        text += " [" + std::string(std::strerror(failure.systemError)) + "]";
    return text;
}

// The base class is built first, so the description is made from failure before failure is moved
// into failure_.
StoreError::StoreError(StoreFailure failure)
    : std::runtime_error(DescribeStoreFailure(failure)), failure_(std::move(failure)) {}
