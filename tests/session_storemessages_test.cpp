// The texts a user reads for each way the store fails, from the error's data: the refusals at
// opening naming the file (and the folder at fault), the unreadable store, the platform's
// "Failed to set data for '…'" line of a failed write with the reason below it, the list
// another running copy changed, a damaged list, a derivation without its memory, and the memory
// of lists in a place not the user's alone.
#include "Cp1251.h"
#include "StoreMessageText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The store file named in every case; each expected text embeds it verbatim in quotes, and the
// journal cases append "-journal" to it, so changing it changes every expected string but no
// case's outcome.
const std::string kPath = "/home/user/.local/share/orvandeks/store.sqlite3";
// The folder that holds kPath; it is named in a refusal only when a case sets failure.folder, so
// cases that leave folder empty expect no "папка" part at all.
const std::string kFolder = "/home/user/.local/share/orvandeks";
// The tail of every refusal at opening after which nothing was written.
const std::string kEndsUnchanged = ".\rПрограмма будет закрыта, файл не изменён.";

// Expected texts take the system's reason from strerror for the same errno the failure carries, so
// the table holds on any C library or locale whose wording differs; only the text the store code
// adds around it is fixed here.
std::string System(int error) {
    return std::strerror(error);
}

// One row of the table: a label used to identify the row when it fails, the failure passed to
// StoreErrorMessage, and the exact text that must come back.
struct Case {
    const char* what;
    // Built by Opening or Writing, or spelled out with designated initializers for the read,
    // delete and remember operations that neither helper covers.
    StoreFailure failure;
    std::string text; // UTF-8
};

// Starts from a partly filled failure holding only the fields a case varies (folder, uids, mode,
// SQLite code, errno, detail) and stamps operation, kind and path onto it. With the default {},
// every other field keeps its default. For example, Opening(K::NotARegularFile) has no folder, so
// its expected text carries the file's reason alone.
StoreFailure Opening(StoreErrorKind kind, StoreFailure failure = {}) {
    // Assigned after the caller's fields, so any operation, kind or path passed in the argument is
    // overwritten; every row built here is an opening failure on kPath.
    failure.operation = StoreOperation::Open;
    failure.kind = kind;
    failure.path = kPath;
    return failure;
}

// Builds a write failure. valueName is the name quoted in the "Failed to set data for '…'" line.
// With systemError left at 0, the expected reason shows detail alone, as in "(database or disk is
// full)". With ENOSPC it shows "(disk I/O error: " plus strerror(ENOSPC) and ")".
StoreFailure Writing(const char* valueName, StoreErrorKind kind, const char* detail,
                     int systemError = 0) {
    // Designated initializers must follow StoreFailure's declaration order; folder, listName and
    // the uid and mode fields are not named and keep their defaults, so none of them appears in a
    // write text here.
    return {.operation = StoreOperation::Write,
            .kind = kind,
            .path = kPath,
            .valueName = valueName,
            .systemError = systemError,
            .detail = detail};
}

// Every failure text is checked against one table, so a wording change shows as a single failing
// row. Within one text, "\r" separates the lines: the refusal, what happened to the file, and
// whether the program closes.
TEST(StoreMessagesTest, EachFailureHasItsText) {
    using K = StoreErrorKind;
    // The common head of every opening refusal; each row appends only its reason, then
    // kEndsUnchanged, except the journal-left row, which ends in its own sentences.
    const std::string refused = "Файл хранилища ключей \"" + kPath + "\" не может быть открыт: ";
    // Worked values the texts must show: mode 0777 prints as "0777" and 01666 as "1666", so the
    // text never shows a leading 0 beyond four octal digits. memoryBytes 256u << 20 (268435456
    // bytes) prints as "256 МиБ". In the read row, K::Busy still yields only the reader's prefix
    // and SQLite's detail, with none of the write texts' wording. The two "Moved" write rows
    // differ only in whether folder is set, which switches the text from the file to the folder.
    const Case cases[] = {
        // Opening: the place.
        {"folder that cannot be made or entered",
         Opening(K::SystemError, {.folder = kFolder, .systemError = EACCES}),
         refused + "папка \"" + kFolder + "\": " + System(EACCES) + kEndsUnchanged},
        {"file that cannot be opened", Opening(K::SystemError, {.systemError = EACCES}),
         refused + System(EACCES) + kEndsUnchanged},
        {"link in the file's place", Opening(K::SymbolicLink, {.systemError = ELOOP}),
         refused + "это символическая ссылка, а хранилище открывается только как обычный файл" +
             kEndsUnchanged},
        {"folder that is a file", Opening(K::NotAFolder, {.folder = kFolder}),
         refused + "папка \"" + kFolder + "\": это не папка" + kEndsUnchanged},
        {"FIFO in the file's place", Opening(K::NotARegularFile),
         refused + "это не обычный файл" + kEndsUnchanged},
        {"folder of another user",
         Opening(K::ForeignOwner, {.folder = kFolder, .ownerUid = 65534, .processUid = 1000}),
         refused + "папка \"" + kFolder +
             "\": владелец — другой пользователь (uid 65534), а программа запущена "
             "пользователем uid 1000" +
             kEndsUnchanged},
        {"file of another user", Opening(K::ForeignOwner, {.ownerUid = 0, .processUid = 65534}),
         refused +
             "владелец — другой пользователь (uid 0), а программа запущена пользователем uid "
             "65534" +
             kEndsUnchanged},
        {"open folder that cannot be narrowed",
         Opening(K::OpenToOthers, {.folder = kFolder, .systemError = EPERM, .mode = 0777}),
         refused + "папка \"" + kFolder +
             "\": доступ открыт другим пользователям (права 0777), и сузить права не удалось: " +
             System(EPERM) + kEndsUnchanged},
        {"open file with a sticky bit",
         Opening(K::OpenToOthers, {.systemError = EROFS, .mode = 01666}),
         refused + "доступ открыт другим пользователям (права 1666), и сузить права не удалось: " +
             System(EROFS) + kEndsUnchanged},
        // Only looked at (the forms listing): nothing was narrowed, so no failure to narrow.
        {"open file only looked at", Opening(K::OpenToOthers, {.mode = 0644}),
         refused + "доступ открыт другим пользователям (права 0644)" + kEndsUnchanged},
        {"folder above open to all", Opening(K::WritableAbove, {.folder = "/home", .mode = 0777}),
         refused +
             "папка \"/home\": в неё могут записывать другие пользователи (права 0777, без "
             "бита sticky), и они могут подменить папку хранилища" +
             kEndsUnchanged},
        {"a link on the way of another user",
         Opening(K::ForeignLink,
                 {.folder = "/tmp/shared/orvandeks", .ownerUid = 1001, .processUid = 1000}),
         refused +
             "символическая ссылка \"/tmp/shared/orvandeks\" на пути к нему принадлежит другому "
             "пользователю (uid 1001), и он может направить этот путь в другое место" +
             kEndsUnchanged},
        {"folder above of another user",
         Opening(K::ForeignOwner, {.folder = "/srv/shared", .ownerUid = 1001, .processUid = 1000}),
         refused +
             "папка \"/srv/shared\": владелец — другой пользователь (uid 1001), а программа "
             "запущена пользователем uid 1000" +
             kEndsUnchanged},
        // Opening: what the file holds.
        {"SQLite cannot open it",
         Opening(K::CannotOpen, {.sqliteCode = 14, .detail = "unable to open database file"}),
         refused + "unable to open database file" + kEndsUnchanged},
        {"locked past the wait",
         Opening(K::Busy, {.sqliteCode = 5, .detail = "database is locked"}),
         refused + "он занят другой программой (database is locked)" + kEndsUnchanged},
        {"not a database",
         Opening(K::NotAStore, {.sqliteCode = 26, .detail = "file is not a database"}),
         refused + "это не файл хранилища или он повреждён (file is not a database)" +
             kEndsUnchanged},
        {"soundness check failed",
         Opening(K::Damaged, {.detail = "*** in database main *** Page 7: btreeInitPage() "
                                        "returns error code 11"}),
         refused +
             "файл хранилища повреждён (*** in database main *** Page 7: btreeInitPage() "
             "returns error code 11)" +
             kEndsUnchanged},
        {"database of another program", Opening(K::ForeignDatabase),
         refused + "это база данных другой программы" + kEndsUnchanged},
        {"newer store", Opening(K::NewerFormat),
         refused + "файл записан более новой версией программы" + kEndsUnchanged},
        {"new store not written",
         Opening(K::NotCreated, {.sqliteCode = 14, .detail = "unable to open database file"}),
         refused + "unable to open database file" + kEndsUnchanged},
        {"new store not written, SQLite silent", Opening(K::NotCreated),
         refused + "ошибка записи" + kEndsUnchanged},
        // The journal was rolled back into the file: the text does not say it is unchanged.
        {"journal left behind",
         Opening(K::JournalLeft, {.folder = kFolder,
                                  .sqliteCode = 2570,
                                  .systemError = EACCES,
                                  .detail = "disk I/O error"}),
         refused + "журнал прерванной записи \"" + kPath +
             "-journal\" не удаётся удалить (disk I/O error: " + System(EACCES) +
             ").\rПрерванная запись отменена по журналу, ключи в файле целы. Разрешите запись в "
             "папку \"" +
             kFolder + "\" и запустите программу снова.\rПрограмма будет закрыта."},

        {"journal of an interrupted write, opened read-only",
         Opening(K::JournalPending,
                 {.sqliteCode = 776, .detail = "attempt to write a readonly database"}),
         refused + "рядом лежит журнал прерванной записи \"" + kPath +
             "-journal\", а отменить её может только запуск программы, не чтение; запустите "
             "программу" +
             kEndsUnchanged},

        // Reading: SQLite's words whatever the kind.
        {"unreadable store",
         {.operation = StoreOperation::Read,
          .kind = K::Busy,
          .path = kPath,
          .sqliteCode = 5,
          .detail = "database is locked"},
         "Хранилище ключей \"" + kPath + "\" не читается: database is locked"},

        // Writing: the platform's line, then why.
        {"read-only store", Writing("k7", K::ReadOnly, "attempt to write a readonly database"),
         "Failed to set data for 'k7'\rХранилище доступно только для чтения (attempt to write a "
         "readonly database)."},
        {"full store", Writing("pass", K::Full, "database or disk is full"),
         "Failed to set data for 'pass'\rДиск заполнен (database or disk is full)."},
        {"full disk met by a write", Writing("k40", K::Full, "disk I/O error", ENOSPC),
         "Failed to set data for 'k40'\rДиск заполнен (disk I/O error: " + System(ENOSPC) + ")."},
        {"busy", Writing("Key1", K::Busy, "database is locked"),
         "Failed to set data for 'Key1'\rХранилище занято другой программой (database is "
         "locked)."},
        {"no journal", Writing("k2", K::JournalNotCreated, "unable to open database file"),
         "Failed to set data for 'k2'\rЖурнал записи не может быть создан рядом с хранилищем "
         "(unable to open database file)."},
        {"I/O error", Writing("key1", K::IoError, "disk I/O error", EIO),
         "Failed to set data for 'key1'\rОшибка ввода-вывода (disk I/O error: " + System(EIO) +
             ")."},
        {"other failure", Writing("k20", K::Other, "injected"),
         "Failed to set data for 'k20'\rОшибка хранилища (injected)."},
        {"damage met by a write", Writing("k3", K::Damaged, "database disk image is malformed"),
         "Failed to set data for 'k3'\rОшибка хранилища (database disk image is malformed)."},

        // The file or its folder replaced under the running program: no blame on the rights.
        {"file replaced", Writing("k7", K::Moved, "attempt to write a readonly database"),
         "Failed to set data for 'k7'\rФайл хранилища заменён или перемещён, пока программа "
         "работала. Изменение не сохранено. Запустите программу снова."},
        {"folder swapped",
         {.operation = StoreOperation::Write,
          .kind = K::Moved,
          .path = kPath,
          .folder = kFolder,
          .valueName = "Key1"},
         "Failed to set data for 'Key1'\rПапка хранилища \"" + kFolder +
             "\" заменена или перемещена, пока программа работала. Изменение не сохранено. "
             "Запустите программу снова."},
        {"folder swapped before a read",
         {.operation = StoreOperation::Read, .kind = K::Moved, .path = kPath, .folder = kFolder},
         "Хранилище ключей \"" + kPath + "\" не читается.\rПапка хранилища \"" + kFolder +
             "\" заменена или перемещена, пока программа работала. Запустите программу снова."},
        {"file replaced before a deletion",
         {.operation = StoreOperation::Delete,
          .kind = K::Moved,
          .path = kPath,
          .listName = Cp("Дом")},
         "Failed to delete key 'Дом'\rФайл хранилища заменён или перемещён, пока программа "
         "работала. Изменение не сохранено. Запустите программу снова."},

        // Deleting: the list named as the user typed it.
        {"deletion on a full disk",
         {.operation = StoreOperation::Delete,
          .kind = K::Full,
          .path = kPath,
          .listName = Cp("Банк [личный]"),
          .detail = "database or disk is full"},
         "Failed to delete key 'Банк [личный]'\rДиск заполнен (database or disk is full)."},

        // Another copy changed the list.
        {"stale list",
         {.operation = StoreOperation::Write,
          .kind = K::StaleList,
          .path = kPath,
          .valueName = "k7",
          .listName = Cp("Рабочий")},
         "Список ключей \"Рабочий\" изменён другой запущенной копией программы: его пароль уже "
         "не тот, с которым он был открыт.\rИзменение не сохранено. Откройте список "
         "заново.\rПрограмма будет закрыта!"},
        // Another copy deleted the list.
        {"list deleted, a write refused",
         {.operation = StoreOperation::Write,
          .kind = K::ListDeleted,
          .path = kPath,
          .valueName = "k7",
          .listName = Cp("Рабочий")},
         "Список ключей \"Рабочий\" удалён другой запущенной копией программы.\rИзменение не "
         "сохранено.\rПрограмма будет закрыта!"},
        // The list damaged: found by the password check, or by a write.
        {"a damaged list at its opening",
         {.operation = StoreOperation::Read,
          .kind = K::SealBroken,
          .path = kPath,
          .valueName = "record",
          .listName = Cp("Рабочий")},
         "Список ключей \"Рабочий\" в хранилище \"" + kPath +
             "\" повреждён или подменён (значение 'record').\rКлючи списка не показаны, ничего не "
             "записано, попытка ввода пароля не засчитана."},
        {"a damaged list met by a write",
         {.operation = StoreOperation::Write,
          .kind = K::SealBroken,
          .path = kPath,
          .valueName = "record",
          .listName = Cp("Рабочий")},
         "Список ключей \"Рабочий\" в хранилище \"" + kPath +
             "\" повреждён или подменён (значение 'record').\rИзменение не сохранено."},
        // A derivation without its memory: the run ends.
        {"no memory for the check",
         {.operation = StoreOperation::Read,
          .kind = K::NoMemory,
          .path = kPath,
          .listName = Cp("Рабочий"),
          .memoryBytes = 256u << 20},
         "Недостаточно памяти для проверки пароля списка ключей \"Рабочий\": нужно 256 МиБ.\r"
         "Ничего не записано, попытка ввода пароля не засчитана.\rПрограмма будет закрыта."},
        // What this machine remembers of the lists, in a place not the user's alone.
        {"the memory's folder of another user",
         {.operation = StoreOperation::Remember,
          .kind = K::ForeignOwner,
          .path = "/home/user/.local/state/orvandeks/lists-seen",
          .folder = "/home/user/.local/state/orvandeks",
          .ownerUid = 1001,
          .processUid = 1000},
         "Файл \"/home/user/.local/state/orvandeks/lists-seen\", в котором программа помнит "
         "списки ключей, открытые на этом компьютере, не может быть использован: папка "
         "\"/home/user/.local/state/orvandeks\": владелец — другой пользователь (uid 1001), а "
         "программа запущена пользователем uid 1000.\rСписок не открыт, ничего не записано."},
        {"list deleted, found by the password check",
         {.operation = StoreOperation::Read,
          .kind = K::ListDeleted,
          .path = kPath,
          .listName = Cp("Рабочий")},
         "Список ключей \"Рабочий\" удалён другой запущенной копией программы.\rПрограмма "
         "будет закрыта!"},
    };
    // EXPECT rather than ASSERT, so one mismatched row does not hide the rows after it; a single
    // run reports every wrong text.
    for (const Case& c : cases) {
        // Attaches the row's label to any failure reported inside this iteration, since the
        // expected strings alone do not say which case they belong to.
        SCOPED_TRACE(c.what);
        // Compared byte for byte as UTF-8, so any change in punctuation, quotes, the "\r"
        // separators or the spacing around strerror fails the row.
        EXPECT_EQ(StoreErrorMessage(c.failure), c.text);
    }
}

} // namespace
