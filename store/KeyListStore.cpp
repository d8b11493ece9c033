#include "KeyListStore.h"

#include "Cp1251.h"
#include "Folders.h"
#include "ListRecord.h"
#include "StoreFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kApplicationId = 0x5A564C54; // "ZVLT"
// A store that holds only lists in the form of 3.02 is version 1, as 3.02 wrote it; the first
// list written with its values sealed one by one raised it to 2, and the first written as one
// sealed record raises it to 3. Each version refuses a store of a later one as a newer format.
constexpr int kPlainVersion = 1;
constexpr int kSealedValuesVersion = 2;
constexpr int kSchemaVersion = 3;

// No CREATE flag: a file that vanished is not silently replaced by an empty store. The folder is
// resolved already, so following no link refuses only a link in the file's place. A connection
// is used by one thread at a time, so SQLite need not lock it on every call (a sixth of the cost
// of stepping through the list names).
constexpr int kOpenFlags = SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;

constexpr const char* kPassName = "pass";
constexpr const char* kLockStampName = "key1";
constexpr const char* kSealName = "seal";
constexpr const char* kRecordName = "record";

// Names are kept folded to upper case: that is how "key1" and "Key1" name one value, and how
// list names compare.
std::string Fold(std::string_view name) {
    return cp1251::Upper(name);
}

// 1..40 for the folded names "K1".."K40" (no leading zero), 0 for any other value name.
int KeyNumberOfValue(const std::string& folded) {
    if (folded.size() < 2 || folded.size() > 3 || folded[0] != 'K' || folded[1] < '1' ||
        folded[1] > '9')
        return 0;
    int number = folded[1] - '0';
    if (folded.size() == 3) {
        if (folded[2] < '0' || folded[2] > '9')
            return 0;
        number = number * 10 + (folded[2] - '0');
    }
    return number <= KeyCount ? number : 0;
}

// Refuses opening the store: the file is not usable as one.
[[noreturn]] void RefuseOpen(StoreFailure failure) {
    failure.operation = StoreOperation::Open;
    throw StoreOpenError(std::move(failure));
}

// SQLite's last failure on db: its code and message, and the system's error where a read or
// write of a file failed (elsewhere SQLite's system error is stale or says nothing more).
void TakeSqliteFailure(sqlite3* db, StoreFailure& failure) {
    failure.sqliteCode = sqlite3_extended_errcode(db);
    failure.detail = sqlite3_errmsg(db);
    failure.systemError =
        (failure.sqliteCode & 0xFF) == SQLITE_IOERR ? sqlite3_system_errno(db) : 0;
}

StoreErrorKind KindOfSqliteFailure(int code, int systemError) {
    // SQLite refuses to write a file whose path no longer leads to it (renamed over, replaced
    // by another file): the rights are not at fault.
    if (code == SQLITE_READONLY_DBMOVED)
        return StoreErrorKind::Moved;
    switch (code & 0xFF) {
    case SQLITE_READONLY:
        return StoreErrorKind::ReadOnly;
    case SQLITE_FULL:
        return StoreErrorKind::Full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreErrorKind::Busy;
    case SQLITE_CANTOPEN:
        return StoreErrorKind::JournalNotCreated;
    case SQLITE_IOERR:
        return systemError == ENOSPC ? StoreErrorKind::Full : StoreErrorKind::IoError;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StoreErrorKind::Damaged;
    default:
        return StoreErrorKind::Other;
    }
}

// What the operations are doing, for the errors they raise.
StoreFailure Reading() {
    return {.operation = StoreOperation::Read};
}
StoreFailure WritingOf(std::string valueName) {
    return {.operation = StoreOperation::Write, .valueName = std::move(valueName)};
}
StoreFailure DeletingOf(std::string_view listName) {
    return {.operation = StoreOperation::Delete, .listName = std::string(listName)};
}

// Why the store file could not be opened, from open()'s errno: a link in its place is refused
// as such (the store is opened only as a regular file).
StoreFailure OpenFileFailure(const std::string& path, int error) {
    return {.kind = error == ELOOP ? StoreErrorKind::SymbolicLink : StoreErrorKind::SystemError,
            .path = path,
            .systemError = error};
}

// Whoever may change a folder above the store's can swap the store's folder for one of their
// own, so each of them, up to "/", must be the user's or root's, and writable by no one else
// unless its sticky bit keeps others' entries out of reach (/tmp). As ssh's StrictModes, the
// folders are those of the resolved path: a link above (/home -> /var/home) is followed.
// Returns the refusal naming the folder at fault; nothing when all is well.
std::optional<StoreFailure> FolderAboveProblem(const std::string& resolvedFolder) {
    std::string above = resolvedFolder;
    while (above != "/") {
        above = ParentFolder(above);
        if (above.empty())
            above.push_back('/'); // not `= "/"`: GCC 12 at -O3 warns of an overlap it imagines
        struct stat info {};
        if (::stat(above.c_str(), &info) != 0)
            return StoreFailure{
                .kind = StoreErrorKind::SystemError, .folder = above, .systemError = errno};
        if (info.st_uid != 0 && info.st_uid != ::geteuid())
            return StoreFailure{.kind = StoreErrorKind::ForeignOwner,
                                .folder = above,
                                .ownerUid = info.st_uid,
                                .processUid = ::geteuid()};
        if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0)
            return StoreFailure{.kind = StoreErrorKind::WritableAbove,
                                .folder = above,
                                .mode = static_cast<unsigned>(info.st_mode & 07777)};
    }
    return std::nullopt;
}

// A symbolic link on the way to the store's folder that another user (not root) owns lets that
// user point the path elsewhere at any time: at a folder of the user's own that the program would
// then make private and keep the store in, and later away from it, hiding the lists. Each part of
// the path is looked at (lstat) before it is followed, links inside a link's target too, as the
// system resolves them. Returns the refusal naming the link; nothing when all is well. Parts that
// do not exist yet end the walk: what the program makes there is its own.
std::optional<StoreFailure> ForeignLinkOnPath(const std::string& folder) {
    std::vector<std::string> pending; // the parts still to walk, the next one last
    const auto push = [&pending](const std::string& path) {
        std::size_t end = path.size();
        while (end > 0) {
            const auto slash = path.rfind('/', end - 1);
            const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
            if (end > begin)
                pending.push_back(path.substr(begin, end - begin));
            if (slash == std::string::npos)
                break;
            end = slash;
        }
    };
    push(folder);
    std::string at; // the part walked so far, resolved; empty for "/"
    if (folder.empty() || folder[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return std::nullopt;
        push(cwd);
        std::free(cwd);
    }
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            at = ParentFolder(at);
            continue;
        }
        const std::string next = at + "/" + part;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0)
            return std::nullopt;
        if (!S_ISLNK(info.st_mode)) {
            at = next;
            continue;
        }
        if (info.st_uid != 0 && info.st_uid != ::geteuid())
            return StoreFailure{.kind = StoreErrorKind::ForeignLink,
                                .folder = next,
                                .ownerUid = info.st_uid,
                                .processUid = ::geteuid()};
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length < 0 || ++links > 40) // resolving the folder reports what is wrong
            return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        push(target);
        if (target[0] == '/')
            at.clear();
    }
    return std::nullopt;
}

// Makes the store's folder when missing and resolves it once: the folders above the store may
// be symbolic links (/home -> /var/home, a data folder on another disk). Returns the store's
// path in the resolved folder, whose descriptor `held` keeps. The folder must be the user's
// own; it is narrowed to 0700 (unless only read), and refused while others could still put
// files into it, or while a folder above it may be changed by others.
std::string ResolveStoreFolder(const std::string& path, KeyListStore::Access access,
                               std::string& heldPath, int& heldFd) {
    const bool readOnly = access == KeyListStore::Access::ReadOnly;
    const std::string folder = ParentFolder(path);
    const std::string name = folder.empty() ? path : path.substr(folder.size() + 1);
    if (folder.empty()) // a bare file name never changes the rights of the working folder
        return path;
    if (auto problem = ForeignLinkOnPath(folder)) {
        problem->path = path;
        RefuseOpen(std::move(*problem));
    }
    if (!readOnly)
        MakeFolders(folder);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) {
        const int error = errno;
        RefuseOpen({.kind = StoreErrorKind::SystemError,
                    .path = path,
                    .folder = folder,
                    .systemError = error});
    }
    const std::string resolved = real;
    std::free(real);
    if (auto problem = FolderAboveProblem(resolved)) {
        problem->path = path;
        RefuseOpen(std::move(*problem));
    }
    // What is checked is the folder held from now on. Held as a place only (O_PATH): a folder
    // the user may not read or enter is still held, and refused by what follows.
    heldFd = ::open(resolved.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (heldFd < 0 || ::fstat(heldFd, &info) != 0 || !S_ISDIR(info.st_mode))
        RefuseOpen({.kind = StoreErrorKind::NotAFolder, .path = path, .folder = resolved});
    heldPath = resolved;
    std::function<int(mode_t)> narrow;
    if (!readOnly)
        narrow = [&](mode_t mode) { return ::chmod(resolved.c_str(), mode); };
    if (auto problem = OwnershipProblem(info, 0700, 022, narrow)) {
        problem->path = path;
        problem->folder = resolved;
        RefuseOpen(std::move(*problem));
    }
    return (resolved == "/" ? std::string() : resolved) + "/" + name;
}

// Creates a missing store file 0600 (not with the umask), or checks the one there: a regular
// file of the user's own, not a link, narrowed to 0600 and refused while others may still read
// or write it. Checked through one descriptor, so that what is checked is what is narrowed.
// Returns true when this call created the file. Read-only, the file must be there, and is only
// looked at.
bool PrepareStoreFile(const std::string& path, KeyListStore::Access access) {
    const bool readOnly = access == KeyListStore::Access::ReadOnly;
    int fd = readOnly
                 ? -1
                 : ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool created = fd >= 0;
    if (created) {
        ::fchmod(fd, 0600); // the umask may have taken the owner's own rights away
    } else {
        if (!readOnly && errno != EEXIST)
            RefuseOpen(OpenFileFailure(path, errno));
        // Not blocking: a FIFO in the file's place must not hold the program up.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            RefuseOpen(OpenFileFailure(path, errno));
    }
    std::optional<StoreFailure> problem =
        PrivateFileProblem(fd, readOnly ? Narrowing::LookOnly : Narrowing::Narrow);
    ::close(fd);
    if (problem) {
        if (created)
            ::unlink(path.c_str());
        problem->path = path;
        RefuseOpen(std::move(*problem));
    }
    return created;
}

// A connection to the store file, waiting for other processes' transactions; refuses opening
// the store with SQLite's failure when it cannot be had.
sqlite3* OpenConnection(const std::string& path, KeyListStore::Access access) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db,
                                       kOpenFlags | (access == KeyListStore::Access::ReadOnly
                                                         ? SQLITE_OPEN_READONLY
                                                         : SQLITE_OPEN_READWRITE),
                                       nullptr);
    if (opened != SQLITE_OK) {
        StoreFailure failure{.kind = StoreErrorKind::CannotOpen, .path = path};
        if (db)
            TakeSqliteFailure(db, failure);
        else
            failure.detail = sqlite3_errstr(failure.sqliteCode = opened);
        sqlite3_close(db);
        RefuseOpen(std::move(failure));
    }
    sqlite3_busy_timeout(db, KeyListStore::BusyTimeoutMs);
    return db;
}

// What a failure to read the marks of the store at path or to check it means: SQLite's failure
// with its status on db.
StoreFailure CheckFailure(sqlite3* db, int status, const std::string& path) {
    StoreFailure failure{.path = path};
    TakeSqliteFailure(db, failure);
    if (failure.sqliteCode == SQLITE_IOERR_DELETE) {
        // SQLite has rolled the interrupted write back into the file and could not delete the
        // journal afterwards: the file did change, and it is sound. The folder must take changes
        // before the store can be used.
        failure.kind = StoreErrorKind::JournalLeft;
        failure.folder = ParentFolder(path);
    } else if (failure.sqliteCode == SQLITE_READONLY_ROLLBACK) {
        // Opened read-only over the journal of an interrupted write, which only a writer may
        // play back.
        failure.kind = StoreErrorKind::JournalPending;
    } else {
        // Another program holding the lock past the wait is no sign of a damaged file.
        failure.kind =
            (status & 0xFF) == SQLITE_BUSY ? StoreErrorKind::Busy : StoreErrorKind::NotAStore;
    }
    return failure;
}

// One transaction on a connection, rolled back unless committed: a read transaction, or one that
// takes the write lock at once. Its owner reports a failed begin or commit as its operation's.
class SqliteTransaction {
public:
    SqliteTransaction(sqlite3* db, bool write)
        : db_(db),
          begun_(sqlite3_exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr)) {
    }
    ~SqliteTransaction() {
        if (begun_ == SQLITE_OK && !committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    // SQLite's status of the begin.
    int Begun() const { return begun_; }
    int Commit() {
        const int status = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        committed_ = status == SQLITE_OK;
        return status;
    }

private:
    sqlite3* db_;
    int begun_;
    bool committed_ = false;
};

// The first row of a query as text, and SQLite's status.
int FirstRow(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    int status = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (status == SQLITE_OK) {
        status = sqlite3_step(stmt);
        if (status == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            out = text ? reinterpret_cast<const char*>(text) : "";
            status = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    return status;
}

// SQLite's quick check of the whole file, in the read transaction the caller holds: it reads
// every page and row as the full check does but leaves out comparing each index with its table,
// which costs several times more on every start with many lists. Nothing when the file is sound;
// the damage found otherwise, or SQLite's failure when the check could not run.
std::optional<StoreFailure> WholeFileProblem(sqlite3* db, const std::string& path) {
    std::string soundness;
    const int status = FirstRow(db, "PRAGMA quick_check(1)", soundness);
    if (status != SQLITE_OK)
        return CheckFailure(db, status, path);
    if (soundness == "ok")
        return std::nullopt;
    for (char& c : soundness)
        if (c == '\n')
            c = ' ';
    return StoreFailure{
        .kind = StoreErrorKind::Damaged, .path = path, .detail = soundness.substr(0, 200)};
}

// Checks the whole file open on db in a read transaction of its own; throws StoreOpenError, as
// opening does, when it is damaged or cannot be read.
void CheckWholeFile(sqlite3* db, const std::string& path) {
    std::optional<StoreFailure> problem;
    {
        SqliteTransaction txn(db, false);
        problem = txn.Begun() == SQLITE_OK ? WholeFileProblem(db, path)
                                           : CheckFailure(db, txn.Begun(), path);
    }
    if (problem)
        RefuseOpen(std::move(*problem));
}

} // namespace

// A prepared statement of the cache, reset and cleared of its bindings when the scope ends.
class KeyListStore::Statement {
public:
    Statement(KeyListStore& store, std::string_view sql) : stmt_(store.Prepare(sql)) {}
    ~Statement() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    void Bind(int index, std::string_view blob) {
        // A non-null pointer with length 0 binds an empty blob, not NULL.
        sqlite3_bind_blob(stmt_, index, blob.empty() ? "" : blob.data(),
                          static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    }
    void BindText(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
    int Step() { return sqlite3_step(stmt_); }
    std::string Blob(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
    }

private:
    sqlite3_stmt* stmt_;
};

// One transaction of an operation; rolled back unless committed, so every operation is all or
// nothing. A begin or commit that fails raises SQLite's failure as the operation's error.
class KeyListStore::Transaction {
public:
    // A read transaction, or one that takes the write lock at once, so that what a write
    // checks is still so when it writes. operation is what a failure reports.
    Transaction(KeyListStore& store, Mode mode, StoreFailure operation)
        : store_(store), operation_(std::move(operation)) {
        // Before SQLite looks for a journal by the folder's path.
        store_.CheckFolderInPlace(operation_);
        if (txn_.emplace(store_.db_, mode == Mode::Write).Begun() != SQLITE_OK)
            store_.Fail(operation_);
        store_.operation_ = &operation_;
    }
    ~Transaction() { store_.operation_ = nullptr; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() { Commit(operation_); }
    // A failed commit reported as `failure`'s.
    void Commit(const StoreFailure& failure) {
        if (txn_->Commit() != SQLITE_OK)
            store_.Fail(failure);
    }

private:
    KeyListStore& store_;
    StoreFailure operation_;
    std::optional<SqliteTransaction> txn_;
};

KeyListStore::KeyListStore(std::string path, Check check, Access access) : path_(std::move(path)) {
    path_ = ResolveStoreFolder(path_, access, folder_.path, folder_.fd);
    const bool created = PrepareStoreFile(path_, access);
    try {
        db_ = OpenConnection(path_, access);
        if (struct stat info{}; ::lstat(path_.c_str(), &info) == 0) {
            fileDevice_ = info.st_dev;
            fileInode_ = info.st_ino;
        }

        auto fail = [this](StoreFailure failure) {
            sqlite3_close(db_);
            db_ = nullptr;
            failure.path = path_;
            RefuseOpen(std::move(failure));
        };
        // The marks are 32-bit numbers.
        auto scalar = [this](const char* sql, int& out) {
            std::string text;
            const int status = FirstRow(db_, sql, text);
            if (status == SQLITE_OK)
                out = std::atoi(text.c_str());
            return status;
        };

        // The marks and the soundness of the file are read in one read transaction, so that a copy
        // that is creating the store at this moment is seen before or after, never half way.
        int applicationId = 0, tables = 0, version = 0;
        // The settings read the schema too, so a locked store is noticed here first.
        // Deleted content is overwritten, so that a value replaced by its sealed form (or a
        // deleted list) does not linger in the file's free pages.
        int status = sqlite3_exec(
            db_, "PRAGMA synchronous=FULL; PRAGMA trusted_schema=OFF; PRAGMA secure_delete=ON",
            nullptr, nullptr, nullptr);
        std::optional<StoreFailure> problem;
        {
            std::optional<SqliteTransaction> txn;
            if (status == SQLITE_OK)
                status = txn.emplace(db_, false).Begun();
            if (status == SQLITE_OK)
                status = scalar("PRAGMA application_id", applicationId);
            if (status == SQLITE_OK)
                status = scalar("SELECT count(*) FROM sqlite_schema", tables);
            if (status == SQLITE_OK)
                status = scalar("PRAGMA user_version", version);
            if (status != SQLITE_OK)
                problem = CheckFailure(db_, status, path_);
            // A store of ours is checked whole before anything reads or writes it: SQLite notices
            // most damage only when it reaches the damaged page, and would go on writing to the
            // file.
            else if (applicationId == kApplicationId && version <= kSchemaVersion &&
                     check == Check::AtOpen)
                problem = WholeFileProblem(db_, path_);
        }
        if (problem)
            fail(std::move(*problem));

        // Only an empty file, or a database that nothing has marked, becomes a new store.
        if (applicationId == 0 && tables == 0 && version == 0 && access == Access::ReadOnly) {
            unmade_ = true;
        } else if (applicationId == 0 && tables == 0 && version == 0) {
            // A new store. Two copies starting at once both get here; IF NOT EXISTS and the write
            // lock make the second one a no-op. Pages of 8 KiB hold a list's record whole up to
            // about 2 KB (forty keys of 16 bytes take 1.1 KB); with 4 KiB pages SQLite moves all
            // above 1 KB of a row into an overflow page of its own, 4 KiB for every such list.
            const char* schema =
                "CREATE TABLE IF NOT EXISTS lists("
                "  id INTEGER PRIMARY KEY, name BLOB NOT NULL, fold BLOB NOT NULL UNIQUE);"
                "CREATE TABLE IF NOT EXISTS list_values("
                "  list_id INTEGER NOT NULL, name TEXT NOT NULL, data BLOB NOT NULL,"
                "  PRIMARY KEY(list_id, name)) WITHOUT ROWID;"
                "PRAGMA application_id=1515605076;"
                "PRAGMA user_version=1;";
            static_assert(kApplicationId == 1515605076 && kPlainVersion == 1);
            char* error = nullptr;
            int made = sqlite3_exec(db_, "PRAGMA page_size=8192", nullptr, nullptr, &error);
            std::optional<SqliteTransaction> txn;
            if (made == SQLITE_OK)
                made = txn.emplace(db_, true).Begun();
            if (made == SQLITE_OK)
                made = sqlite3_exec(db_, schema, nullptr, nullptr, &error);
            if (made == SQLITE_OK)
                made = txn->Commit();
            if (made != SQLITE_OK) {
                StoreFailure failure{.kind = StoreErrorKind::NotCreated};
                TakeSqliteFailure(db_, failure);
                if (error)
                    failure.detail = error;
                sqlite3_free(error);
                txn.reset();
                fail(std::move(failure));
            }
        } else if (applicationId != kApplicationId) {
            // A foreign database, also an empty one that another program has marked.
            fail({.kind = StoreErrorKind::ForeignDatabase});
        } else if (version > kSchemaVersion) {
            fail({.kind = StoreErrorKind::NewerFormat});
        }
    } catch (const StoreOpenError&) {
        // A file this open made and nothing wrote to is not left behind.
        struct stat info {};
        if (created && ::lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_size == 0)
            ::unlink(path_.c_str());
        throw;
    }
}

KeyListStore::HeldFolder::~HeldFolder() {
    if (fd >= 0)
        ::close(fd);
}

void KeyListStore::CheckFolderInPlace(const StoreFailure& operation) const {
    if (folder_.fd < 0)
        return;
    struct stat held {
    }, atPath{};
    if (::fstat(folder_.fd, &held) == 0 && ::stat(folder_.path.c_str(), &atPath) == 0 &&
        held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino)
        return;
    StoreFailure failure = operation;
    failure.kind = StoreErrorKind::Moved;
    failure.path = path_;
    failure.folder = folder_.path;
    // The whole-file check reports as opening does.
    if (failure.operation == StoreOperation::Open)
        throw StoreOpenError(std::move(failure));
    throw StoreError(std::move(failure));
}

void KeyListStore::CheckSoundness() {
    CheckFolderInPlace({.operation = StoreOperation::Open});
    CheckWholeFile(db_, path_);
}

bool KeyListStore::CheckSoundnessApart() const {
    CheckFolderInPlace({.operation = StoreOperation::Open});
    const auto isOpenedFile = [this] {
        struct stat info {};
        return ::lstat(path_.c_str(), &info) == 0 && info.st_dev == fileDevice_ &&
               info.st_ino == fileInode_;
    };
    if (!isOpenedFile())
        return false;
    sqlite3* const db = OpenConnection(path_, Access::ReadWrite);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(db, sqlite3_close);
    sqlite3_exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
    // Opened before the path was looked at again: a file swapped in between is not the store's.
    if (!isOpenedFile())
        return false;
    CheckWholeFile(db, path_);
    return true;
}

void KeyListStore::SetBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(db_, milliseconds);
}

KeyListStore::~KeyListStore() {
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

sqlite3_stmt* KeyListStore::Prepare(std::string_view sql) {
    for (auto& [known, stmt] : statements_)
        if (known == sql)
            return stmt;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK)
        Fail(operation_ ? *operation_ : Reading());
    statements_.emplace_back(std::string(sql), stmt);
    return stmt;
}

void KeyListStore::Fail(StoreFailure failure) const {
    failure.path = path_;
    TakeSqliteFailure(db_, failure);
    failure.kind = KindOfSqliteFailure(failure.sqliteCode, failure.systemError);
    throw StoreError(std::move(failure));
}

void KeyListStore::Execute(Statement& stmt, const StoreFailure& failure) {
    if (stmt.Step() != SQLITE_DONE)
        Fail(failure);
}

std::vector<std::string> KeyListStore::ListNames() {
    if (unmade_)
        return {};
    Transaction txn(*this, Mode::Read, Reading());
    static constexpr const char* sql = "SELECT name FROM lists ORDER BY fold";
    Statement stmt(*this, sql);
    std::vector<std::string> names;
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW)
        names.push_back(stmt.Blob(0));
    if (rc != SQLITE_DONE)
        Fail(Reading());
    return names;
}

std::vector<std::pair<std::string, StoredList>> KeyListStore::ReadAllLists() {
    if (unmade_)
        return {};
    Transaction txn(*this, Mode::Read, Reading());
    static constexpr const char* sql = "SELECT id, name FROM lists ORDER BY fold";
    Statement stmt(*this, sql);
    std::vector<std::pair<std::string, StoredList>> lists;
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        StoredList list;
        ReadValues(sqlite3_column_int64(stmt.get(), 0), list);
        lists.emplace_back(stmt.Blob(1), std::move(list));
    }
    if (rc != SQLITE_DONE)
        Fail(Reading());
    return lists;
}

long long KeyListStore::FindList(std::string_view listName) {
    static constexpr const char* sql = "SELECT id FROM lists WHERE fold = ?1";
    Statement stmt(*this, sql);
    stmt.Bind(1, std::string_view(Fold(listName)));
    const int rc = stmt.Step();
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(stmt.get(), 0);
    if (rc != SQLITE_DONE)
        Fail(Reading());
    return 0;
}

long long KeyListStore::EnsureList(std::string_view listName, const char* valueName) {
    if (const long long id = FindList(listName))
        return id;
    static constexpr const char* sql = "INSERT INTO lists(name, fold) VALUES(?1, ?2)";
    Statement stmt(*this, sql);
    stmt.Bind(1, listName);
    stmt.Bind(2, std::string_view(Fold(listName)));
    Execute(stmt, WritingOf(valueName));
    return sqlite3_last_insert_rowid(db_);
}

void KeyListStore::PutValue(long long listId, const char* valueName, std::string_view data) {
    PutValue(listId, valueName, data, WritingOf(valueName));
}

void KeyListStore::PutValue(long long listId, const char* valueName, std::string_view data,
                            const StoreFailure& failure) {
    static constexpr const char* sql =
        "INSERT INTO list_values(list_id, name, data) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(list_id, name) DO UPDATE SET data = excluded.data";
    Statement stmt(*this, sql);
    stmt.Bind(1, listId);
    stmt.BindText(2, Fold(valueName));
    stmt.Bind(3, data);
    Execute(stmt, failure);
}

void KeyListStore::ReadValues(long long listId, StoredList& list) {
    static constexpr const char* sql = "SELECT name, data FROM list_values WHERE list_id = ?1";
    Statement stmt(*this, sql);
    stmt.Bind(1, listId);
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        const auto* raw = sqlite3_column_text(stmt.get(), 0);
        const std::string name = raw ? reinterpret_cast<const char*>(raw) : "";
        if (name == "PASS") {
            list.Password = stmt.Blob(1);
        } else if (name == "KEY1") {
            list.LockStamp = stmt.Blob(1);
        } else if (name == "SEAL") {
            list.Seal = stmt.Blob(1);
        } else if (name == "RECORD") {
            list.Record = stmt.Blob(1);
        } else if (const int number = KeyNumberOfValue(name)) {
            list.Keys[number] = stmt.Blob(1);
        }
    }
    if (rc != SQLITE_DONE)
        Fail(Reading());
}

StoredList KeyListStore::ReadList(std::string_view listName) {
    StoredList list;
    {
        Transaction txn(*this, Mode::Read, Reading());
        if (const long long id = FindList(listName)) {
            ReadValues(id, list);
            return list;
        }
    }
    // A name read for the first time becomes a list, as opening it with creation does. Another
    // copy of the program may have created it meanwhile; then its values are read here. A new
    // list is empty whether or not its creation is written; a store that refuses writes reports
    // it on the first real write.
    std::optional<Transaction> txn;
    try {
        txn.emplace(*this, Mode::Write, WritingOf(kPassName));
    } catch (const StoreError&) {
        return list;
    }
    if (const long long id = FindList(listName)) {
        ReadValues(id, list);
        return list;
    }
    try {
        EnsureList(listName, kPassName);
        txn->Commit();
    } catch (const StoreError&) {
    }
    return list;
}

StoredList KeyListStore::ReadExistingList(std::string_view listName) {
    StoredList list;
    Transaction txn(*this, Mode::Read, Reading());
    const long long id = FindList(listName);
    if (id == 0)
        ThrowDeleted(listName, StoreOperation::Read, "");
    ReadValues(id, list);
    return list;
}

AccessValues KeyListStore::ReadAccessValues(std::string_view listName) {
    StoredList list = ReadList(listName);
    return {std::move(list.Password), std::move(list.LockStamp)};
}

void KeyListStore::WriteLockStamp(std::string_view listName, std::string_view stampText) {
    Transaction txn(*this, Mode::Write, WritingOf(kLockStampName));
    PutValue(EnsureList(listName, kLockStampName), kLockStampName, stampText);
    txn.Commit();
}

void KeyListStore::ClearLockStamp(std::string_view listName) {
    static constexpr const char* name = "Key1";
    Transaction txn(*this, Mode::Write, WritingOf(name));
    const long long id = FindList(listName);
    if (id == 0)
        return; // never made anew: a list another copy deleted stays deleted
    DropValue(id, name, WritingOf(name));
    txn.Commit();
}

void KeyListStore::ThrowDeleted(std::string_view listName, StoreOperation operation,
                                const char* valueName) const {
    throw StaleListError({.operation = operation,
                          .kind = StoreErrorKind::ListDeleted,
                          .path = path_,
                          .valueName = valueName,
                          .listName = std::string(listName)});
}

void KeyListStore::WriteKey(std::string_view listName, int number, std::string_view cipherText) {
    const std::string name = KeyValueName(number);
    Transaction txn(*this, Mode::Write, WritingOf(name));
    PutValue(EnsureList(listName, name.c_str()), name.c_str(), cipherText);
    txn.Commit();
}

StoredList KeyListStore::RewriteList(std::string_view listName, WhenGone whenGone,
                                     const std::string& reportedAs, const ListRewrite& rewrite) {
    const StoreFailure writing = WritingOf(reportedAs);
    Transaction txn(*this, Mode::Write, writing);
    StoredList stored;
    const long long found = FindList(listName);
    if (found)
        ReadValues(found, stored);
    else if (whenGone == WhenGone::Refuse)
        ThrowDeleted(listName, StoreOperation::Write, reportedAs.c_str());
    StoredList written = rewrite(stored);
    written.LockStamp = std::move(stored.LockStamp);
    const long long id = found ? found : EnsureList(listName, reportedAs.c_str());
    int form = kPlainVersion;
    if (!written.Record.empty()) {
        // The record is the whole list: no value of an earlier form stays beside it.
        static constexpr const char* sql =
            "DELETE FROM list_values WHERE list_id = ?1 AND name <> 'KEY1'";
        Statement drop(*this, sql);
        drop.Bind(1, id);
        Execute(drop, writing);
        PutValue(id, kRecordName, written.Record, writing);
        form = kSchemaVersion;
    } else {
        DropValue(id, kRecordName, writing);
        PutValue(id, kPassName, written.Password, writing);
        if (written.Seal.empty()) {
            DropValue(id, kSealName, writing);
        } else {
            PutValue(id, kSealName, written.Seal, writing);
            form = kSealedValuesVersion;
        }
        for (int n = 1; n <= KeyCount; ++n)
            PutValue(id, KeyValueName(n).c_str(), written.Keys[n], writing);
    }
    RaiseVersion(form, writing);
    txn.Commit(writing);
    return written;
}

void KeyListStore::DropValue(long long listId, const char* valueName, const StoreFailure& failure) {
    static constexpr const char* sql = "DELETE FROM list_values WHERE list_id = ?1 AND name = ?2";
    Statement stmt(*this, sql);
    stmt.Bind(1, listId);
    stmt.BindText(2, Fold(valueName));
    Execute(stmt, failure);
}

void KeyListStore::RaiseVersion(int version, const StoreFailure& failure) {
    static constexpr const char* sql = "PRAGMA user_version";
    int current = 0;
    {
        Statement read(*this, sql);
        if (read.Step() != SQLITE_ROW)
            Fail(failure);
        current = sqlite3_column_int(read.get(), 0);
    }
    if (current >= version)
        return;
    // A pragma takes no bound value; the version is one of this file's constants.
    const std::string raise = "PRAGMA user_version=" + std::to_string(version);
    Statement raising(*this, raise);
    Execute(raising, failure);
}

void KeyListStore::WriteAllValues(std::string_view listName, std::string_view cipherPassword,
                                  const TKeySlots& cipherKeys) {
    Transaction txn(*this, Mode::Write, WritingOf(kPassName));
    const long long id = EnsureList(listName, kPassName);
    PutValue(id, kPassName, cipherPassword);
    // The list in the form of 3.02 whole: nothing of a sealed form stays with it.
    DropValue(id, kSealName, WritingOf(kPassName));
    DropValue(id, kRecordName, WritingOf(kPassName));
    for (int n = 1; n <= KeyCount; ++n)
        PutValue(id, KeyValueName(n).c_str(), cipherKeys[n]);
    txn.Commit(WritingOf(KeyValueName(KeyCount)));
}

void KeyListStore::DeleteList(std::string_view listName, std::uint64_t now) {
    const StoreFailure deleting = DeletingOf(listName);
    Transaction txn(*this, Mode::Write, deleting);
    const long long id = FindList(listName);
    if (id == 0)
        return;
    StoredList stored;
    ReadValues(id, stored);
    if (const std::optional<RecordParts> parts = ReadRecordParts(stored.Record)) {
        // A table of its own, made with the first deletion: a store without it reads as
        // having deleted nothing, and an earlier version ignores it.
        static constexpr const char* makeTable =
            "CREATE TABLE IF NOT EXISTS deleted_lists(list_id BLOB PRIMARY KEY NOT NULL,"
            "  counter INTEGER NOT NULL, time INTEGER NOT NULL)";
        static constexpr const char* remember =
            "INSERT OR REPLACE INTO deleted_lists(list_id, counter, time) VALUES(?1, ?2, ?3)";
        Statement make(*this, makeTable);
        Execute(make, deleting);
        Statement insert(*this, remember);
        const ListId& listId = parts->Header.Id;
        insert.Bind(1,
                    std::string_view(reinterpret_cast<const char*>(listId.data()), listId.size()));
        insert.Bind(2, static_cast<long long>(std::min<std::uint64_t>(parts->Counter, LLONG_MAX)));
        insert.Bind(3, static_cast<long long>(std::min<std::uint64_t>(now, LLONG_MAX)));
        Execute(insert, deleting);
    }
    static constexpr const char* deleteValues = "DELETE FROM list_values WHERE list_id = ?1";
    static constexpr const char* deleteList = "DELETE FROM lists WHERE id = ?1";
    for (const char* sql : {deleteValues, deleteList}) {
        Statement stmt(*this, sql);
        stmt.Bind(1, id);
        Execute(stmt, deleting);
    }
    txn.Commit();
}

std::optional<DeletedList>
KeyListStore::DeletedListOf(const std::array<unsigned char, 16>& listId) {
    Transaction txn(*this, Mode::Read, Reading());
    static constexpr const char* hasTable =
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'deleted_lists'";
    Statement probe(*this, hasTable);
    if (probe.Step() != SQLITE_ROW)
        return std::nullopt;
    static constexpr const char* sql = "SELECT counter, time FROM deleted_lists WHERE list_id = ?1";
    Statement stmt(*this, sql);
    stmt.Bind(1, std::string_view(reinterpret_cast<const char*>(listId.data()), listId.size()));
    if (stmt.Step() != SQLITE_ROW)
        return std::nullopt;
    // Whoever can write the file can write any number here: a negative one reads as 0.
    const auto unsignedColumn = [&stmt](int column) {
        return static_cast<std::uint64_t>(
            std::max<long long>(0, sqlite3_column_int64(stmt.get(), column)));
    };
    DeletedList deleted{.Id = listId, .Counter = unsignedColumn(0), .Time = unsignedColumn(1)};
    txn.Commit();
    return deleted;
}

std::string KeyValueName(int number) {
    std::string name = "k";
    name += std::to_string(number);
    return name;
}

std::string DefaultStorePath() {
    return StorePathIn(ChooseStoreFolder(std::nullopt, std::nullopt).folder);
}
