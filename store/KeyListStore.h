#pragma once
// The only persistent storage: one SQLite file per user holding the key lists. A list holds
// "key1" (the lock stamp) and, in the current form, "record" (the whole list sealed, ListRecord.h);
// lists written by earlier versions hold "k1".."k40" (enciphered keys) and "pass" (enciphered
// password), and, once sealed value by value, "seal" (ListSeal.h). The store holds these as
// bytes: sealing and the value cipher are the session's. List names and value names compare
// without regard to case; a list keeps the spelling it was created with. Every operation is one
// transaction: it commits whole or changes nothing.

#include "KeySlots.h"
#include "StoreError.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What a list holds, in stored form; a missing value is the empty text. A list in the current
// form has its Record and nothing but the lock stamp beside it; one sealed value by value has its
// seal's header in Seal and "pass" and the keys sealed; one in the form of 3.02 has neither.
struct StoredList {
    TKeySlots Keys;
    std::string Password;
    std::string LockStamp;
    std::string Seal;
    std::string Record;
};

// A list the store deleted: its id and the write counter it had, so that another copy of the
// store that knew the list only as it was then does not bring it back. No name is kept.
struct DeletedList {
    std::array<unsigned char, 16> Id{};
    std::uint64_t Counter = 0;
    std::uint64_t Time = 0; // Unix seconds
    bool operator==(const DeletedList&) const = default;
};

struct AccessValues {
    std::string Password;
    std::string LockStamp;
};

// An object is used by one thread at a time.
class KeyListStore {
public:
    // Opens (creating when missing) the store file at path; its folder is created 0700 and the
    // file kept 0600. Links in the folders above are followed (the folder is resolved once),
    // never one in the file's own place. Throws StoreOpenError naming the file (and the folder
    // when that is at fault) when it is not a usable store: not a regular file, owned by another
    // user, or open to others beyond repair; or when a folder above the store's, up to "/", may
    // be changed by another user (owned by one other than root, or writable by group or others
    // without the sticky bit). A file this open made is not left behind.
    //
    // The store's folder is held open from here on; every operation first checks that the
    // folder's path still leads to it, and otherwise fails with kind Moved: SQLite finds its
    // journal by that path, so a folder swapped under the running program would take the
    // journal of a write, or hand SQLite a journal to play back into the store.
    //
    // The whole file is checked as it is opened, or with Check::Later only by CheckSoundness:
    // a start that shows the list names first checks before any list is read or written.
    //
    // Access::ReadOnly only looks: it makes no folder or file, narrows no rights (rights that
    // would be narrowed and stay open to others are refused, as when narrowing fails), opens the
    // file read-only and makes no new store in an empty one (which then holds no lists).
    enum class Check { AtOpen, Later };
    enum class Access { ReadWrite, ReadOnly };
    explicit KeyListStore(std::string path, Check check = Check::AtOpen,
                          Access access = Access::ReadWrite);
    ~KeyListStore();
    KeyListStore(const KeyListStore&) = delete;
    KeyListStore& operator=(const KeyListStore&) = delete;

    const std::string& Path() const { return path_; }

    // Checks the whole file (SQLite's quick check) and throws StoreOpenError, as opening does,
    // when it is damaged or cannot be read; as every operation, first refuses with kind Moved a
    // folder whose path no longer leads to the store's.
    void CheckSoundness();
    // The same check on a connection of its own, so that it may run on another thread while this
    // object serves the window's thread. Returns false, having checked nothing, when the store's
    // path no longer leads to the file this object opened: CheckSoundness must then check it.
    bool CheckSoundnessApart() const;

    // Names of all lists, sorted without regard to case.
    std::vector<std::string> ListNames();
    // Every list with all it holds, sorted as ListNames, read in one transaction.
    std::vector<std::pair<std::string, StoredList>> ReadAllLists();
    // Reads a list, creating it (empty) when it does not exist yet.
    StoredList ReadList(std::string_view listName);
    // Reads a list this copy has opened before; when it is gone (another running copy deleted
    // it) nothing is made, and StaleListError of kind ListDeleted is thrown.
    StoredList ReadExistingList(std::string_view listName);
    AccessValues ReadAccessValues(std::string_view listName);
    void WriteLockStamp(std::string_view listName, std::string_view stampText);
    // Deletes the lock stamp; a list that is gone stays gone.
    void ClearLockStamp(std::string_view listName);
    // Writes "k<number>" (1..40) of a list in the form of 3.02, for filling a store whole (the
    // seeding tool, tests).
    void WriteKey(std::string_view listName, int number, std::string_view cipherText);
    // Writes "pass" and "k1".."k40" in one transaction: all of them or none, in the form of 3.02
    // (nothing sealed). For filling a store whole (the seeding tool, tests).
    void WriteAllValues(std::string_view listName, std::string_view cipherPassword,
                        const TKeySlots& cipherKeys);
    // Rewrites a whole list in one write transaction: rewrite gets the list as stored at that
    // moment (another copy's changes included) and returns what is written in its place; the lock
    // stamp stays as stored. A Record replaces every value but the lock stamp; without one (an
    // earlier form, for tools and tests) "seal", "pass" and "k1".."k40" are written. The store's
    // version is raised to what the written form needs in the same transaction. A list that is
    // gone (another running copy deleted it) is made anew only with WhenGone::Create; otherwise
    // StaleListError of kind ListDeleted. A failure names the value reportedAs (the key being
    // written, "pass" for a password change). Whatever rewrite throws leaves the list as it was.
    // Returns what was written.
    enum class WhenGone { Refuse, Create };
    using ListRewrite = std::function<StoredList(const StoredList& stored)>;
    StoredList RewriteList(std::string_view listName, WhenGone whenGone,
                           const std::string& reportedAs, const ListRewrite& rewrite);
    // Deletes the list with all its values; a missing list is no error. A list in the current
    // form is remembered as deleted (DeletedList), by its id and counter, at the moment given.
    void DeleteList(std::string_view listName, std::uint64_t now = 0);
    // What the store remembers of a deleted list of this id, if anything.
    std::optional<DeletedList> DeletedListOf(const std::array<unsigned char, 16>& listId);

    // How long an operation waits for another process's transaction, in milliseconds.
    static constexpr int BusyTimeoutMs = 5000;
    // Changes that wait for this store object (tests shorten it).
    void SetBusyTimeout(int milliseconds);

private:
    class Statement;
    class Transaction;
    // The store's folder, open from the start; no descriptor for a store named without a folder.
    struct HeldFolder {
        HeldFolder() = default;
        HeldFolder(const HeldFolder&) = delete;
        HeldFolder& operator=(const HeldFolder&) = delete;
        ~HeldFolder();
        std::string path;
        int fd = -1;
    };
    // Fails as `operation` with kind Moved unless the folder's path still leads to the folder
    // held.
    void CheckFolderInPlace(const StoreFailure& operation) const;
    enum class Mode { Read, Write };
    sqlite3_stmt* Prepare(std::string_view sql);
    long long FindList(std::string_view listName);
    long long EnsureList(std::string_view listName, const char* valueName);
    void ReadValues(long long listId, StoredList& list);
    void PutValue(long long listId, const char* valueName, std::string_view data);
    // The same, a failure reported as `failure`'s.
    void PutValue(long long listId, const char* valueName, std::string_view data,
                  const StoreFailure& failure);
    void DropValue(long long listId, const char* valueName, const StoreFailure& failure);
    // Raises the store's version to `version`, where it is lower.
    void RaiseVersion(int version, const StoreFailure& failure);
    // Runs a statement that returns no rows; SQLite's failure is raised as `failure`'s.
    void Execute(Statement& stmt, const StoreFailure& failure);
    [[noreturn]] void ThrowDeleted(std::string_view listName, StoreOperation operation,
                                   const char* valueName) const;
    // Raises SQLite's last failure as the error of the operation `failure` names.
    [[noreturn]] void Fail(StoreFailure failure) const;

    HeldFolder folder_;
    std::string path_;
    // An empty file opened read-only: not made a store, so it holds no lists.
    bool unmade_ = false;
    // The file opened, by device and inode.
    unsigned long long fileDevice_ = 0, fileInode_ = 0;
    sqlite3* db_ = nullptr;
    // What the transaction under way does: a statement that cannot be prepared fails as it.
    const StoreFailure* operation_ = nullptr;
    // Prepared statements by their SQL text (a copy of it, so no caller's text must outlive them).
    std::vector<std::pair<std::string, sqlite3_stmt*>> statements_;
};

// The store file of the current user: $XDG_DATA_HOME/orvandeks/store.sqlite3, or
// ~/.local/share/orvandeks/store.sqlite3 when XDG_DATA_HOME is unset or not absolute.
std::string DefaultStorePath();

// The name of value "k<number>", for messages and tests.
std::string KeyValueName(int number);
