// The store failing under the windows' feet, as the user meets it: a full disk, a file or folder
// that may not be written, another program holding the store locked past the wait. Each handler
// that writes shows the error it met and ends; nothing it has shown as done is lost, the key pad
// never goes on with a state the store does not hold, and what was stored is there afterwards.
#include "TestSupport.h"
#include "reliability/StoreFiles.h"

#include "KeyListStore.h"
#include "Moment.h"
#include "Password.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "ValueCipher.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kList = "Рабочий";
const char* const kPassword = "Пароль-1";
const std::map<int, const char*> kKeys = {{1, "первый"}, {7, "семь"}, {40, "последний"}};

// --- a full disk -----------------------------------------------------------------------------

// SQLite's own file layer with one change: while the disk is "full", every write fails the way
// a write that finds no free block does. Reads, locks and deletions go on as before.
bool g_diskFull = false;
sqlite3_vfs g_fullDiskVfs;
sqlite3_vfs* g_realVfs = nullptr;
// SQLite's file methods of each kind of file (the store, its journal), each with its copy whose
// write fails while the disk is full.
std::vector<std::pair<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>> g_methods;

int WriteUnlessFull(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (g_diskFull)
        return SQLITE_FULL;
    for (const auto& [real, wrapped] : g_methods)
        if (wrapped.get() == file->pMethods)
            return real->xWrite(file, data, amount, offset);
    return SQLITE_IOERR_WRITE;
}

int OpenOnFullDisk(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                   int* outFlags) {
    const int rc = g_realVfs->xOpen(g_realVfs, name, file, flags, outFlags);
    if (!file->pMethods)
        return rc;
    auto known = std::find_if(g_methods.begin(), g_methods.end(),
                              [file](const auto& pair) { return pair.first == file->pMethods; });
    if (known == g_methods.end()) {
        auto wrapped = std::make_unique<sqlite3_io_methods>(*file->pMethods);
        wrapped->xWrite = WriteUnlessFull;
        g_methods.emplace_back(file->pMethods, std::move(wrapped));
        known = std::prev(g_methods.end());
    }
    file->pMethods = known->second.get();
    return rc;
}

// Connections opened from now on write through the file layer above.
void InstallFullDiskLayer() {
    g_realVfs = sqlite3_vfs_find(nullptr);
    g_fullDiskVfs = *g_realVfs;
    g_fullDiskVfs.zName = "full-disk";
    g_fullDiskVfs.pNext = nullptr;
    g_fullDiskVfs.xOpen = OpenOnFullDisk;
    sqlite3_vfs_register(&g_fullDiskVfs, 1);
}
void RemoveFullDiskLayer() {
    g_diskFull = false;
    sqlite3_vfs_unregister(&g_fullDiskVfs);
    sqlite3_vfs_register(g_realVfs, 1);
}

// --- no write access -------------------------------------------------------------------------

using store_files::SetImmutable;

// Takes write access to path away: with the immutable attribute for root, whom file modes do
// not stop, with the mode otherwise. False where neither is possible here.
bool TakeWriteAccess(const std::string& path) {
    if (::geteuid() == 0)
        return SetImmutable(path, true);
    return ::chmod(path.c_str(), std::filesystem::is_directory(path) ? 0500 : 0400) == 0;
}
void GiveWriteAccess(const std::string& path) {
    if (::geteuid() == 0)
        SetImmutable(path, false);
    else
        ::chmod(path.c_str(), std::filesystem::is_directory(path) ? 0700 : 0600);
}

// --- another program holding the lock --------------------------------------------------------

// The sqlite3 shell in a transaction of its own on the store, until it is let go.
class LockHolder {
public:
    LockHolder(const std::string& path, const char* begin) {
        shell_.start(QStringLiteral("sqlite3"), {QString::fromStdString(path)});
        if (!shell_.waitForStarted(10000)) {
            ADD_FAILURE() << "the sqlite3 shell does not start";
            return;
        }
        shell_.write(QByteArray(begin) + ";\nSELECT 'held';\n");
        while (!shell_.readAllStandardOutput().contains("held"))
            if (!shell_.waitForReadyRead(10000)) {
                ADD_FAILURE() << "the sqlite3 shell took no lock: "
                              << shell_.readAllStandardError().toStdString();
                return;
            }
    }
    ~LockHolder() {
        shell_.closeWriteChannel(); // the shell ends and its transaction with it
        if (!shell_.waitForFinished(10000))
            shell_.kill();
    }

private:
    QProcess shell_;
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FaultsTest : public KeyPadWidgetTest {
public: // the tables' lambdas reach the fixture
    using WidgetTest::reopenStore;
    using WidgetTest::store;
    using WidgetTest::storePath;

    void SetUp() override {
        InstallFullDiskLayer();
        KeyPadWidgetTest::SetUp();
        Form2 = new TForm2;
    }
    void TearDown() override {
        delete Form2;
        Form2 = nullptr;
        form.reset();
        GiveWriteAccess(storePath());
        GiveWriteAccess(storeFolder());
        Platform::SetStore(nullptr); // no connection may outlive the file layer it uses
        RemoveFullDiskLayer();
        KeyPadWidgetTest::TearDown();
    }

    std::string storeFolder() const {
        return std::filesystem::path(storePath()).parent_path().string();
    }

    // The list as the program stores it, with a lock stamp when one is given.
    void seedList(const std::string& stamp = {}) {
        store().DeleteList(Cp(kList));
        storeList(kList, kPassword, kKeys);
        if (!stamp.empty())
            store().WriteLockStamp(Cp(kList), stamp);
    }
    // The session as a successful start-up leaves it on that list.
    void openSession() {
        enterSession(kList, kPassword, kKeys);
        SessionState.AttemptsLeft = 3;
        form->ButtonFlat();
    }
    // What differs between the list as stored and the list as seeded; "" when nothing does.
    std::string storedListProblem(const std::string& stamp) {
        if (const auto keys = storedUnder(kList, kPassword, kKeys); !keys)
            return keys.message();
        return store().ReadList(Cp(kList)).LockStamp == stamp ? "" : "the lock stamp differs";
    }
    std::vector<std::string> filesInStoreFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(storeFolder()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::unique_ptr<LockHolder> holder;
};

// A fault, made and lifted on the fixture's store.
struct Fault {
    const char* what;
    bool readsFail;                        // reading the store fails too, not only writing
    std::function<bool(FaultsTest&)> make; // false: cannot be made here
    std::function<void(FaultsTest&)> lift;
    QString reason; // the second line of a failed write's report
};

// A handler that writes to the store, run as the event loop runs it.
struct Operation {
    const char* what;
    std::string stamp; // the lock stamp stored before it runs
    bool readsFirst;   // it reads the store before its first write
    QString failure;   // the first line of the error the user is shown; empty: it reports nothing
    bool endsRun;      // after the report the run ends, as start-up does
    // Runs the handler; the fault begins when it calls makeFault.
    std::function<void(FaultsTest&, const std::function<void()>& makeFault)> run;
    std::function<void(FaultsTest&)> expectUnchanged; // what the key pad shows afterwards
};

TEST_F(FaultsTest, EveryWritingHandlerReportsAFailedStoreAndLosesNothing) {
    const QString kReadOnly =
        QStringLiteral("Хранилище доступно только для чтения (attempt to write a readonly "
                       "database).");
    const QString kBusy =
        QStringLiteral("Хранилище занято другой программой (database is locked).");
    const std::string pastStamp = FormatMoment(now - 1.0 / 1440, '.');
    const Fault faults[] = {
        {"full disk", false,
         [](FaultsTest&) {
             g_diskFull = true;
             return true;
         },
         [](FaultsTest&) { g_diskFull = false; },
         QStringLiteral("Диск заполнен (database or disk is full).")},
        {"read-only store file", false,
         [](FaultsTest& t) {
             const bool made = TakeWriteAccess(t.storePath());
             t.reopenStore();
             return made;
         },
         [](FaultsTest& t) { GiveWriteAccess(t.storePath()); }, kReadOnly},
        {"store folder without write access", false,
         [](FaultsTest& t) {
             const bool made = TakeWriteAccess(t.storeFolder());
             t.reopenStore();
             return made;
         },
         [](FaultsTest& t) { GiveWriteAccess(t.storeFolder()); },
         // An immutable folder (root) refuses the journal's creation; one without write
         // rights makes SQLite see a read-only store.
         ::geteuid() == 0
             ? QStringLiteral("Журнал записи не может быть создан рядом с хранилищем (unable to "
                              "open database file).")
             : kReadOnly},
        {"another program writing", false,
         [](FaultsTest& t) {
             t.holder = std::make_unique<LockHolder>(t.storePath(), "BEGIN IMMEDIATE");
             t.store().SetBusyTimeout(50); // the program waits 5 s; the test need not
             return true;
         },
         [](FaultsTest& t) { t.holder.reset(); }, kBusy},
        {"another program holding it exclusively", true,
         [](FaultsTest& t) {
             t.holder = std::make_unique<LockHolder>(t.storePath(), "BEGIN EXCLUSIVE");
             t.store().SetBusyTimeout(50);
             return true;
         },
         [](FaultsTest& t) { t.holder.reset(); }, kBusy},
    };

    const auto sessionKept = [](FaultsTest& t) {
        EXPECT_EQ(SessionState.Password, Cp(kPassword));
        EXPECT_EQ(SessionState.CipherParams, DerivedCipherParams(Cp(kPassword)));
        for (const auto& [number, key] : kKeys)
            EXPECT_EQ(SessionState.Keys[number], Cp(key)) << "key " << number;
        EXPECT_TRUE(t.form->SpeedButton2->autoRaise());
    };
    const Operation operations[] = {
        {"storing key 2 in edit mode", "", false, QStringLiteral("Failed to set data for 'k2'"),
         false,
         [](FaultsTest& t, const std::function<void()>& makeFault) {
             t.form->N5Click();
             makeFault();
             t.form->Edit1->setText(QStringLiteral("новый"));
             Guarded(t.form.get(), &TForm1::SpeedButton2Click);
         },
         [&](FaultsTest& t) {
             sessionKept(t);
             EXPECT_EQ(t.form->Edit1->text(), QStringLiteral("новый")); // typed text kept
             EXPECT_EQ(t.form->Label2->text(), QStringLiteral("2-"));
             EXPECT_TRUE(t.form->N5->isChecked());
         }},
        {"changing the password", "", false, QStringLiteral("Failed to set data for 'pass'"), false,
         [](FaultsTest& t, const std::function<void()>& makeFault) {
             makeFault();
             ModalScript script(
                 {TypePassword(kPassword), TypePassword("Новый"), TypePassword("Новый")});
             Guarded(t.form.get(), &TForm1::N4Click);
             EXPECT_EQ(script.Left(), 0u);
         },
         sessionKept},
        {"deleting the list", "", false, QStringLiteral("Failed to delete key 'Рабочий'"), false,
         [](FaultsTest& t, const std::function<void()>& makeFault) {
             makeFault();
             Guarded(t.form.get(), &TForm1::N6Click);
         },
         sessionKept},
        {"closing the key pad", "", false, QString(), false,
         [](FaultsTest& t, const std::function<void()>& makeFault) {
             makeFault();
             Guarded(t.form.get(), &TForm1::FormClose);
         },
         sessionKept},
        {"locking the list after three wrong passwords", "", true,
         QStringLiteral("Failed to set data for 'key1'"), true,
         [](FaultsTest& t, const std::function<void()>& makeFault) {
             ModalScript script({PickList(kList, makeFault), TypePassword("a"), TypePassword("b"),
                                 TypePassword("c")});
             EXPECT_THROW(t.form->FormCreate(), ProcessEnded);
         },
         [](FaultsTest&) {}},
        {"starting over a lock that ran out", pastStamp, true,
         QStringLiteral("Failed to set data for 'Key1'"), true,
         [](FaultsTest& t, const std::function<void()>& makeFault) {
             ModalScript script({PickList(kList, makeFault)});
             EXPECT_THROW(t.form->FormCreate(), ProcessEnded);
         },
         [](FaultsTest&) {
             EXPECT_NE(SessionState.Keys[1], Cp("первый")); // nothing was deciphered
         }},
    };

    std::set<std::string> notMadeHere; // write access cannot be taken away on every system
    for (const Fault& fault : faults) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(fault.what) + ", " + operation.what);
            ResetSessionState();
            boxes.clear();
            newKeyPad();
            seedList(operation.stamp);
            if (!operation.endsRun)
                openSession();
            const std::string bytes = FileBytes(storePath());
            bool made = false;
            operation.run(*this, [&] {
                made = fault.make(*this);
                boxes.clear();
            });
            if (!made) {
                fault.lift(*this);
                notMadeHere.insert(fault.what);
                continue;
            }

            const QString unreadable = QStringLiteral("Хранилище ключей \"") +
                                       QString::fromStdString(storePath()) +
                                       QStringLiteral("\" не читается: database is locked");
            const QString expected =
                fault.readsFail && operation.readsFirst
                    ? unreadable
                    : (operation.failure.isEmpty() ? QString()
                                                   : operation.failure + "\r" + fault.reason);
            if (expected.isEmpty()) {
                EXPECT_TRUE(boxes.empty());
            } else {
                ASSERT_FALSE(boxes.empty());
                EXPECT_EQ(boxes.back().text, expected) << boxes.back().text.toStdString();
                EXPECT_EQ(boxes.back().caption, QStringLiteral("Звельта"));
                EXPECT_EQ(boxes.back().icon, Platform::BoxIcon::Error);
            }
            operation.expectUnchanged(*this);

            fault.lift(*this);
            EXPECT_TRUE(FileBytes(storePath()) == bytes) << "the store file changed";
            EXPECT_EQ(filesInStoreFolder(), std::vector<std::string>{"store.sqlite3"});
            reopenStore();
            EXPECT_EQ(storedListProblem(operation.stamp), "");
        }
    }
    if (!notMadeHere.empty())
        GTEST_SKIP() << "cannot be made here: " << *notMadeHere.begin();
}

// The first password of a new list could not be stored. Edit mode must not store keys in clear
// while the list has no password: switching it on asks for a password again, and a key typed
// there is stored enciphered under it.
TEST_F(FaultsTest, EditModeAfterAFailedFirstPasswordStillAsksForOne) {
    newKeyPad();
    {
        ModalScript script({PickList("Новый")});
        form->FormCreate();
    }
    ASSERT_TRUE(SessionState.AssignOnShow);
    reopenStore();
    g_diskFull = true;
    {
        ModalScript script({TypePassword("первый"), TypePassword("первый")});
        Guarded(form.get(), &TForm1::FormShow);
        EXPECT_EQ(script.Left(), 0u);
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(
        boxes.back().text,
        QStringLiteral("Failed to set data for 'pass'\rДиск заполнен (database or disk is full)."));
    EXPECT_TRUE(SessionState.Password.empty());
    g_diskFull = false; // room again

    boxes.clear();
    {
        ModalScript script({TypePassword("второй"), TypePassword("второй")});
        form->N5Click();
        EXPECT_EQ(script.Left(), 0u);
    }
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ВНИМАНИЕ!!!\rНеобходимо установить пароль доступа!"));
    EXPECT_EQ(SessionState.Password, Cp("второй"));

    form->Edit1->setText(QStringLiteral("секрет"));
    form->SpeedButton5Click();
    const StoredList stored = store().ReadList(Cp("Новый"));
    EXPECT_NE(stored.Keys[5], Cp("секрет"));
    EXPECT_EQ(PeekStoredList(store(), Cp("Новый"), Cp("второй")).value().Keys[5], Cp("секрет"));
}

// Should the password fail to be stored while edit mode is being switched on, edit mode is on
// without a password: a key pressed then is not written in clear but refused.
TEST_F(FaultsTest, AKeyIsNeverStoredWhileTheListHasNoPassword) {
    newKeyPad();
    SessionState.ListName = Cp("Новый");
    SessionState.FirstNumber = 1;
    SessionState.PageIndex = 1;
    reopenStore();
    store().ReadList(SessionState.ListName); // as start-up makes a new list
    g_diskFull = true;
    {
        ModalScript script({TypePassword("первый"), TypePassword("первый")});
        Guarded(form.get(), &TForm1::N5Click);
        EXPECT_EQ(script.Left(), 0u);
    }
    ASSERT_TRUE(form->N5->isChecked());
    ASSERT_TRUE(SessionState.Password.empty());
    g_diskFull = false; // room again

    boxes.clear();
    form->Edit1->setText(QStringLiteral("секрет"));
    Guarded(form.get(), &TForm1::SpeedButton5Click);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ВНИМАНИЕ!!!\rНеобходимо установить пароль доступа!"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Контроль доступа"));
    EXPECT_EQ(store().ReadList(Cp("Новый")).Keys[5], "");
    EXPECT_EQ(SessionState.Keys[5], "");
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("секрет"));
}

// A handler meets a failure the run cannot go on from: a derivation without its memory, memory
// that cannot be had elsewhere, any other exception. It is said in the program's words and the
// run ends with status 1; nothing ends unannounced (an escaped exception would abort the process).
// A store failure of the ordinary kind is reported and the run goes on.
TEST_F(FaultsTest, AFailureBeyondTheStoreIsToldAndEndsTheRun) {
    const struct {
        const char* what;
        std::function<void()> fail;
        QString text;
        int status; // -1: the run goes on
    } cases[] = {
        {"no memory for a password check",
         [] {
             throw StoreError({.operation = StoreOperation::Read,
                               .kind = StoreErrorKind::NoMemory,
                               .listName = Cp("Банк"),
                               .memoryBytes = 64u << 20});
         },
         QStringLiteral("Недостаточно памяти для проверки пароля списка ключей \"Банк\": нужно "
                        "64 МиБ.\rНичего не записано, попытка ввода пароля не засчитана.\r"
                        "Программа будет закрыта."),
         1},
        {"no memory for a password change",
         [] {
             throw StoreError({.operation = StoreOperation::Write,
                               .kind = StoreErrorKind::NoMemory,
                               .valueName = "pass",
                               .listName = Cp("Банк"),
                               .memoryBytes = (64u << 20) + 1});
         },
         QStringLiteral("Недостаточно памяти для смены пароля списка ключей \"Банк\": нужно "
                        "65 МиБ.\rИзменение не сохранено.\rПрограмма будет закрыта."),
         1},
        {"memory that cannot be had", [] { throw std::bad_alloc(); },
         QStringLiteral("Программа не может продолжить работу: недостаточно памяти.\r"
                        "Программа будет закрыта."),
         1},
        {"any other exception", [] { throw std::length_error("too long"); },
         QStringLiteral("Программа не может продолжить работу: too long.\rПрограмма будет "
                        "закрыта."),
         1},
        {"a store failure",
         [] {
             throw StoreError({.operation = StoreOperation::Write,
                               .kind = StoreErrorKind::Full,
                               .valueName = "k7",
                               .detail = "database or disk is full"});
         },
         QStringLiteral("Failed to set data for 'k7'\rДиск заполнен (database or disk is full)."),
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        int status = -1;
        try {
            Guarded(form.get(), c.fail);
        } catch (const ProcessEnded& ended) {
            status = ended.status;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(boxTexts(), QStringList{c.text});
    }
}

} // namespace
