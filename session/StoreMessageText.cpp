/*
 * Builds the user-facing texts for store failures. StoreErrorMessage first handles the kinds whose
 * wording does not depend on the operation, then chooses by operation. OpenText, OpenReason,
 * ChangeReason and MovedReason add the reason from the failure's kind, detail, folder and system
 * error. Lines within one message are separated by '\r'. Two further functions word an unexpected
 * exception and a store-folder setting that is not a full path.
 */
#include "StoreMessageText.h"

#include "Cp1251.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

using Kind = StoreErrorKind;

// The C library's text for an errno-style code; each failure that carries systemError is worded
// through it.
std::string SystemText(int error) {
    return std::strerror(error);
}

// Octal with at least four digits: mode 493 (0755) gives "0755", and 420 gives "0644".
std::string ModeText(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// Why the file cannot be opened, after "не может быть открыт: ".
std::string OpenReason(const StoreFailure& f) {
    // Every case but ForeignLink leaves its text in reason, so the folder prefix after the switch
    // is added to all of them; ForeignLink returns early because it already names its link.
    std::string reason;
    switch (f.kind) {
    case Kind::SystemError:
        reason = SystemText(f.systemError);
        break;
    case Kind::SymbolicLink:
        reason = "это символическая ссылка, а хранилище открывается только как обычный файл";
        break;
    case Kind::NotAFolder:
        reason = "это не папка";
        break;
    case Kind::NotARegularFile:
        reason = "это не обычный файл";
        break;
    case Kind::ForeignOwner:
        reason = "владелец — другой пользователь (uid " + std::to_string(f.ownerUid) +
                 "), а программа запущена пользователем uid " + std::to_string(f.processUid);
        break;
    case Kind::OpenToOthers:
        // Without a system error the rights were only looked at, not narrowed.
        reason = "доступ открыт другим пользователям (права " + ModeText(f.mode) + ")" +
                 (f.systemError == 0 ? std::string()
                                     : ", и сузить права не удалось: " + SystemText(f.systemError));
        break;
    case Kind::WritableAbove:
        reason = "в неё могут записывать другие пользователи (права " + ModeText(f.mode) +
                 ", без бита sticky), и они могут подменить папку хранилища";
        break;
    case Kind::ForeignLink:
        // Named here: the place at fault is a link, not a folder.
        return "символическая ссылка \"" + f.folder +
               "\" на пути к нему принадлежит другому пользователю (uid " +
               std::to_string(f.ownerUid) + "), и он может направить этот путь в другое место";
    case Kind::Busy:
        reason = "он занят другой программой (" + f.detail + ")";
        break;
    case Kind::NotAStore:
        reason = "это не файл хранилища или он повреждён (" + f.detail + ")";
        break;
    case Kind::Damaged:
        reason = "файл хранилища повреждён (" + f.detail + ")";
        break;
    case Kind::ForeignDatabase:
        reason = "это база данных другой программы";
        break;
    case Kind::NewerFormat:
        reason = "файл записан более новой версией программы";
        break;
    case Kind::NotCreated:
        reason = f.detail.empty() ? "ошибка записи" : f.detail;
        break;
    case Kind::JournalPending:
        reason = "рядом лежит журнал прерванной записи \"" + f.path +
                 "-journal\", а отменить её может только запуск программы, не чтение; запустите "
                 "программу";
        break;
    default: // SQLite's own words
        reason = f.detail;
        break;
    }
    // A refusal caused by the store's folder names the folder too.
    return f.folder.empty() ? reason : "папка \"" + f.folder + "\": " + reason;
}

std::string OpenText(const StoreFailure& f) {
    // Shared by both endings: the journal case says the file was changed by the rollback, while
    // every other kind ends saying the file is unchanged.
    const std::string refused = "Файл хранилища ключей \"" + f.path + "\" не может быть открыт: ";
    if (f.kind == Kind::JournalLeft) {
        // The journal was rolled back into the file, which did change: the text must not claim
        // otherwise. SQLite keeps the journal beside the file, under its name.
        return refused + "журнал прерванной записи \"" + f.path +
               "-journal\" не удаётся удалить (" + f.detail + ": " + SystemText(f.systemError) +
               ").\rПрерванная запись отменена по журналу, ключи в файле целы. Разрешите запись в "
               "папку \"" +
               f.folder + "\" и запустите программу снова.\rПрограмма будет закрыта.";
    }
    return refused + OpenReason(f) + ".\rПрограмма будет закрыта, файл не изменён.";
}

// Why nothing more is read or written: the file, or its folder, is not the one opened.
std::string MovedReason(const StoreFailure& f) {
    // An empty folder means the file itself was replaced. A Read adds no "not saved" sentence,
    // because no change was pending.
    const std::string what = f.folder.empty()
                                 ? "Файл хранилища заменён или перемещён"
                                 : "Папка хранилища \"" + f.folder + "\" заменена или перемещена";
    return what + ", пока программа работала." +
           (f.operation == StoreOperation::Read ? "" : " Изменение не сохранено.") +
           " Запустите программу снова.";
}

// The second line of a failed change: why it failed, with SQLite's words and, where a read or
// write of the file failed, the system's.
std::string ChangeReason(const StoreFailure& f) {
    // Moved is worded as whole sentences by MovedReason instead of the "words (detail)" form used
    // below.
    if (f.kind == Kind::Moved)
        return MovedReason(f);
    const char* words;
    switch (f.kind) {
    case Kind::ReadOnly:
        words = "Хранилище доступно только для чтения";
        break;
    case Kind::Full:
        words = "Диск заполнен";
        break;
    case Kind::Busy:
        words = "Хранилище занято другой программой";
        break;
    case Kind::JournalNotCreated:
        words = "Журнал записи не может быть создан рядом с хранилищем";
        break;
    case Kind::IoError:
        words = "Ошибка ввода-вывода";
        break;
    default:
        words = "Ошибка хранилища";
        break;
    }
    // Example: a detail "disk I/O error" with a nonzero systemError gives "(disk I/O error:
    // <system text>)"; with systemError 0 the detail stands alone.
    std::string detail = f.detail;
    if (f.systemError != 0)
        detail += ": " + SystemText(f.systemError);
    return std::string(words) + " (" + detail + ").";
}

} // namespace

std::string StoreErrorMessage(const StoreFailure& f) {
    // These four kinds are checked before the operation switch, so each keeps its own wording
    // whichever operation met it. Only the Read and Write branches inside them change a sentence.
    if (f.kind == Kind::ListDeleted)
        return "Список ключей \"" + cp1251::ToUtf8(f.listName) +
               "\" удалён другой запущенной копией программы." +
               (f.operation == StoreOperation::Read ? "" : "\rИзменение не сохранено.") +
               "\rПрограмма будет закрыта!";
    if (f.kind == Kind::StaleList)
        return "Список ключей \"" + cp1251::ToUtf8(f.listName) +
               "\" изменён другой запущенной копией программы: его пароль уже не тот, с которым "
               "он был открыт.\rИзменение не сохранено. Откройте список заново.\rПрограмма "
               "будет закрыта!";
    if (f.kind == Kind::SealBroken)
        return "Список ключей \"" + cp1251::ToUtf8(f.listName) + "\" в хранилище \"" + f.path +
               "\" повреждён или подменён (значение '" + f.valueName + "').\r" +
               (f.operation == StoreOperation::Write
                    ? "Изменение не сохранено."
                    : "Ключи списка не показаны, ничего не записано, попытка ввода пароля не "
                      "засчитана.");
    // The shift rounds up to whole MiB: 67108865 bytes (64 MiB plus one byte) gives (67108865 +
    // 1048575) >> 20 = 65.
    if (f.kind == Kind::NoMemory)
        return "Недостаточно памяти для " +
               std::string(f.operation == StoreOperation::Write ? "смены" : "проверки") +
               " пароля списка ключей \"" + cp1251::ToUtf8(f.listName) + "\": нужно " +
               std::to_string((f.memoryBytes + (1u << 20) - 1) >> 20) + " МиБ.\r" +
               (f.operation == StoreOperation::Write
                    ? "Изменение не сохранено."
                    : "Ничего не записано, попытка ввода пароля не засчитана.") +
               "\rПрограмма будет закрыта.";
    // Kinds not caught above are worded by operation. An operation outside these five cases falls
    // through to the bare detail after the switch.
    switch (f.operation) {
    case StoreOperation::Open:
        return OpenText(f);
    case StoreOperation::Read:
        if (f.kind == Kind::Moved)
            return "Хранилище ключей \"" + f.path + "\" не читается.\r" + MovedReason(f);
        return "Хранилище ключей \"" + f.path + "\" не читается: " + f.detail;
    case StoreOperation::Write:
        // "Failed to set data for 'k7'" stays the first line; the second says why.
        return "Failed to set data for '" + f.valueName + "'\r" + ChangeReason(f);
    case StoreOperation::Delete:
        // List names are cp1251 bytes, so each is converted to UTF-8 before it goes into a
        // message.
        return "Failed to delete key '" + cp1251::ToUtf8(f.listName) + "'\r" + ChangeReason(f);
    case StoreOperation::Remember:
        // The remembered-lists file reuses OpenReason, so its refusals are worded like the store's
        // own, folder prefix included.
        return "Файл \"" + f.path +
               "\", в котором программа помнит списки ключей, открытые на этом компьютере, не "
               "может быть использован: " +
               OpenReason(f) + ".\rСписок не открыт, ничего не записано.";
    }
    return f.detail;
}

std::string UnexpectedFailureMessage(const std::exception& error) {
    // bad_alloc is worded in the program's own text, since its what() varies by library. Any other
    // exception shows its what() as given.
    const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    return "Программа не может продолжить работу: " +
           (memory ? std::string("недостаточно памяти") : std::string(error.what())) +
           ".\rПрограмма будет закрыта.";
}

std::string StoreFolderSettingMessage(const std::string& settingPath, const std::string& folder) {
    // settingPath and folder are inserted exactly as read from the settings, so the user sees the
    // line that was refused.
    return "Папка хранилища в файле настроек \"" + settingPath + "\" (store-folder=" + folder +
           ") не задана полным путём.\rУкажите путь от корня, например "
           "store-folder=/home/user/Sync/zvelta, или уберите эту строку.\rПрограмма будет "
           "закрыта.";
}
