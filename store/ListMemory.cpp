/*
 * Keeps this machine's memory of lists as a small text file that every public call reads whole,
 * parses and, when it changes something, formats and writes back whole. ReadContents checks the
 * folder and the file before using a byte of it. A missing, oversized or unparsable file becomes
 * empty contents, while a folder or file that fails the ownership checks throws through Refuse.
 * Parse and Format mirror each other over Contents: at most one machine line, then one list line
 * per folded name in the map's sorted order. WriteContents goes through a temporary file in the
 * same folder, so the rename replaces the old file in one step.
 */
#include "ListMemory.h"

#include "Folders.h"
#include "HexText.h"
#include "KeyDerivation.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file, line by line:
//   zvelta lists seen 1
//   machine <id, 32 hex digits>
//   list <form 1-3> <counter> <list id, 32 hex digits, or -> <folded name, hex>
constexpr std::string_view kFirstLine = "zvelta lists seen 1";
// A memory of this size is no memory of this program's (10,000 lists take about 1 MB).
constexpr std::size_t kMaxBytes = 16u << 20;

// Lists are keyed by the folded name's raw bytes, and the map keeps them sorted. Format therefore
// writes them in a fixed order, and Parse can catch a name that appears twice.
struct Contents {
    std::optional<MachineId> machine;
    std::map<std::string, RememberedList> lists; // by folded name
};

[[noreturn]] void Refuse(const std::string& path, StoreFailure failure) {
    failure.operation = StoreOperation::Remember;
    failure.path = path;
    throw StoreError(std::move(failure));
}

template <std::size_t N> std::string ArrayHex(const std::array<unsigned char, N>& bytes) {
    return Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

// Gives an array of exactly N bytes from hex, or nothing when the hex does not decode or decodes
// to another length.
template <std::size_t N>
std::optional<std::array<unsigned char, N>> ArrayFromHex(std::string_view hex) {
    const auto bytes = FromHex(hex);
    if (!bytes || bytes->size() != N)
        return std::nullopt;
    std::array<unsigned char, N> out{};
    std::memcpy(out.data(), bytes->data(), N);
    return out;
}

// The words of a line, split at single blanks.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t from = 0;
    for (;;) {
        const auto blank = line.find(' ', from);
        // When find returns npos, substr takes the rest of the line. A doubled blank gives an
        // empty word, and a line without blanks gives one word.
        words.push_back(line.substr(from, blank - from));
        if (blank == std::string_view::npos)
            return words;
        from = blank + 1;
    }
}

std::optional<Contents> Parse(std::string_view text) {
    Contents contents;
    bool first = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // A last line without its newline means the file was cut short, and the whole file is then
        // refused, not just that line.
        if (end == std::string_view::npos)
            return std::nullopt; // cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            if (line != kFirstLine)
                return std::nullopt;
            first = false;
            continue;
        }
        const auto words = Words(line);
        // Only the first machine line is taken. A second one is not skipped: it fails the list
        // check below, and so does the whole file.
        if (words.size() == 2 && words[0] == "machine" && !contents.machine) {
            contents.machine = ArrayFromHex<MachineIdBytes>(words[1]);
            if (!contents.machine)
                return std::nullopt;
            continue;
        }
        // Form is a single digit from 1 to 3, so the cast below only ever gives the enum's three
        // values.
        if (words.size() != 5 || words[0] != "list" || words[1].size() != 1 || words[1][0] < '1' ||
            words[1][0] > '3')
            return std::nullopt;
        RememberedList list;
        list.Form = static_cast<ListForm>(words[1][0] - '0');
        const auto [counterEnd, error] =
            std::from_chars(words[2].data(), words[2].data() + words[2].size(), list.Counter);
        // The counter must fill its whole word. A word such as "12x", an empty word, or a number
        // past 64 bits fails.
        if (error != std::errc{} || counterEnd != words[2].data() + words[2].size())
            return std::nullopt;
        if (words[3] != "-") {
            list.Id = ArrayFromHex<SealListIdBytes>(words[3]);
            if (!list.Id)
                return std::nullopt;
        }
        const auto name = FromHex(words[4]);
        // A name that appears twice makes the file damaged, rather than letting either line win.
        if (!name || !contents.lists.emplace(*name, list).second)
            return std::nullopt;
    }
    if (first)
        return std::nullopt;
    return contents;
}

std::string Format(const Contents& contents) {
    std::string text(kFirstLine);
    text += '\n';
    if (contents.machine)
        text += "machine " + ArrayHex(*contents.machine) + "\n";
    for (const auto& [name, list] : contents.lists)
        text += "list " + std::to_string(static_cast<int>(list.Form)) + " " +
                std::to_string(list.Counter) + " " + (list.Id ? ArrayHex(*list.Id) : "-") + " " +
                Hex(name) + "\n";
    return text;
}

// True when the memory's folder is there and may be used; false when it is missing or cannot be
// reached (the memory is then empty). A folder that is not the user's alone is refused.
bool FolderUsable(const std::string& path) {
    const std::string folder = ParentFolder(path);
    struct stat info {};
    // lstat, not stat, so a link in the folder's place is seen as a link and refused rather than
    // followed. A folder that cannot be reached at all only means there is no memory.
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        Refuse(path, {.kind = StoreErrorKind::SymbolicLink, .folder = folder});
    if (!S_ISDIR(info.st_mode))
        Refuse(path, {.kind = StoreErrorKind::NotAFolder, .folder = folder});
    // OwnershipProblem is given the wanted mode 0700, the bits 077 and a way to chmod the folder.
    // Whatever it reports is refused with the folder named.
    if (auto problem = OwnershipProblem(
            info, 0700, 077, [&](mode_t mode) { return ::chmod(folder.c_str(), mode); })) {
        problem->folder = folder;
        Refuse(path, std::move(*problem));
    }
    return true;
}

Contents ReadContents(const std::string& path) {
    if (!FolderUsable(path))
        return {};
    // O_NOFOLLOW makes a link in the file's place fail with ELOOP, which is refused below, and
    // O_NONBLOCK keeps the open from waiting on a FIFO put there. Any other failure, such as no
    // file yet, reads as an empty memory.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP)
            Refuse(path, {.kind = StoreErrorKind::SymbolicLink});
        return {};
    }
    std::optional<StoreFailure> problem = PrivateFileProblem(fd);
    std::string text;
    if (!problem) {
        char buffer[65536];
        ssize_t got;
        // Reading stops once the text passes kMaxBytes, so at most one buffer past the limit is
        // held before the file is dropped as too large.
        while (text.size() <= kMaxBytes && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // The refusal comes only after close, so the throw leaves no descriptor open.
    if (problem)
        Refuse(path, std::move(*problem));
    if (text.size() > kMaxBytes)
        return {};
    return Parse(text).value_or(Contents{});
}

// Written whole beside the file and renamed over it; a write that fails leaves the file as it was.
void WriteContents(const std::string& path, const Contents& contents) {
    const std::string folder = ParentFolder(path);
    // The folder is made first, so the first write on a new machine finds it. If the folder still
    // cannot be reached, nothing is written and no error is raised.
    MakeFolders(folder);
    if (!FolderUsable(path))
        return;
    std::string temporary = folder + "/.lists-seen-XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // 0600
    if (fd < 0)
        return;
    const std::string text = Format(contents);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put <= 0)
            break;
        written += static_cast<std::size_t>(put);
    }
    // The file is renamed only when every byte went in and fsync succeeded. A short write or a
    // failed fsync removes the temporary file and keeps the old one.
    const bool whole = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!whole || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

} // namespace

// When no id is on file, one is made and written. If that write does not land, the id is still
// returned, and a later call that finds none makes another.
MachineId ListMemory::Machine() const {
    Contents contents = ReadContents(path_);
    if (contents.machine)
        return *contents.machine;
    MachineId made{};
    RandomBytes(made.data(), made.size());
    contents.machine = made;
    WriteContents(path_, contents);
    return made;
}

std::optional<RememberedList> ListMemory::Find(std::string_view foldedName) const {
    const Contents contents = ReadContents(path_);
    const auto at = contents.lists.find(std::string(foldedName));
    if (at == contents.lists.end())
        return std::nullopt;
    return at->second;
}

void ListMemory::Remember(std::string_view foldedName, const RememberedList& list) const {
    Contents contents = ReadContents(path_);
    // try_emplace adds the entry when the name is new. An existing entry equal to list leaves the
    // file untouched, so repeating a Remember costs only a read.
    const auto [at, made] = contents.lists.try_emplace(std::string(foldedName), list);
    if (!made && at->second == list)
        return;
    at->second = list;
    WriteContents(path_, contents);
}

void ListMemory::Forget(std::string_view foldedName) const {
    Contents contents = ReadContents(path_);
    if (contents.lists.erase(std::string(foldedName)) > 0)
        WriteContents(path_, contents);
}

std::string DefaultMemoryPath() {
    return UserBaseFolder("XDG_STATE_HOME", ".local/state") + "/orvandeks/lists-seen";
}
