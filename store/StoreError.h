#pragma once
// What a failed store operation reports, as data: what the store was doing, what went wrong,
// where, and SQLite's and the system's own codes. The store chooses no words the user reads;
// the windows turn an error into their text. what() is a technical description in English,
// for logs and tools.

#include <cstdint>
#include <stdexcept>
#include <string>

// What the store was doing when it failed.
enum class StoreOperation {
    Open,   // opening the store file: checking its place, its content, or making a new store
    Read,   // reading list names or values
    Write,  // writing a value (valueName)
    Delete, // deleting a list (listName)
    // Reading what this machine remembers of the lists it opened (path: the memory's file,
    // ListMemory.h); its place could not be trusted.
    Remember,
};

enum class StoreErrorKind {
    // Opening: the place of the store.
    SystemError,     // a system call on the file or its folder failed (systemError)
    SymbolicLink,    // a symbolic link in the store file's own place
    NotAFolder,      // the store's folder is something else
    NotARegularFile, // the store file is a folder, a FIFO, a device, …
    ForeignOwner,    // another user owns the file, its folder or a folder above (ownerUid,
                     // processUid, folder)
    OpenToOthers,    // others may use it, and narrowing its rights failed (mode, systemError)
    WritableAbove,   // others may change a folder above the store's: writable by group or
                     // others without the sticky bit (folder, mode)
    ForeignLink,     // a symbolic link on the way to the store belongs to another user than
                     // root (folder: the link, ownerUid, processUid)
    // Opening: what the file holds.
    CannotOpen,      // SQLite could not open the file
    NotAStore,       // not a database, or not readable as one
    Damaged,         // the store's soundness check found faults (detail), or SQLite did later
    ForeignDatabase, // a database of another program
    NewerFormat,     // written by a newer version of the program
    NotCreated,      // a new store's tables could not be written
    JournalLeft,     // an interrupted write was rolled back from its journal, which cannot be
                     // deleted (the folder takes no change); the file itself is sound
    JournalPending,  // a read-only open found the journal of an interrupted write, which only a
                     // writer can roll back; the file is left as it is
    // Any operation on the store's content.
    Busy,              // another program held the store past the wait
    ReadOnly,          // the file or its folder takes no write
    Full,              // no room on the disk
    IoError,           // a read or write of the file failed (systemError)
    JournalNotCreated, // SQLite could not open a file it needs, such as the journal of a write
    Moved,             // the store file, or its folder (folder), was replaced or moved since the
                       // program opened it; nothing more is read or written until a new start
    // Writing.
    StaleList,   // another running copy changed the list's password
    ListDeleted, // another running copy deleted the list (listName)
    // Opening or writing a list with a password.
    SealBroken, // the list (listName) is damaged: a value (valueName: "record", "seal", "pass",
                // "k7") that does not read, does not open although the password is right, or
                // was moved from another list or slot; nothing of the list is shown
    NoMemory,   // the key of a list's password could not be derived: the memory it takes
                // (memoryBytes) could not be had
    Other,      // any other failure SQLite reports (detail)
};

// English name of a kind, for descriptions and test output.
const char* StoreErrorKindName(StoreErrorKind kind);

struct StoreFailure {
    StoreOperation operation = StoreOperation::Read;
    StoreErrorKind kind = StoreErrorKind::Other;
    // The store file.
    std::string path = {};
    // The folder at fault, or the one that must take changes again (JournalLeft).
    std::string folder = {};
    // The value being written, as the program names it ("k7", "Key1").
    std::string valueName = {};
    // The list deleted, or found changed by another copy (cp1251).
    std::string listName = {};
    // SQLite's extended result code; 0 when SQLite did not fail.
    int sqliteCode = 0;
    // errno of the failed system call behind it; 0 when none is known.
    int systemError = 0;
    // SQLite's own message, or what the soundness check found.
    std::string detail = {};
    // ForeignOwner: who owns the place, and who the program runs as.
    unsigned ownerUid = 0;
    unsigned processUid = 0;
    // OpenToOthers: the rights found (permission bits).
    unsigned mode = 0;
    // NoMemory: what the derivation asked for, in bytes.
    std::uint64_t memoryBytes = 0;
};

// A store operation that failed; nothing of it was written.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(StoreFailure failure);
    const StoreFailure& Failure() const { return failure_; }
    StoreErrorKind Kind() const { return failure_.kind; }

private:
    StoreFailure failure_;
};

// The file cannot be used as a store. Raised only by opening (operation Open); the file has not
// been written to, save for a journal's roll-back (JournalLeft).
class StoreOpenError : public StoreError {
public:
    using StoreError::StoreError;
};

// A write refused because another running copy changed the list's password (kind StaleList) or
// deleted the list (kind ListDeleted) after this copy read it: what this copy holds no longer
// fits the list. Nothing has been written, and no list has been made anew.
class StaleListError : public StoreError {
public:
    using StoreError::StoreError;
};

// The technical description that what() returns.
std::string DescribeStoreFailure(const StoreFailure& failure);
