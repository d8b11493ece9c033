/*
 * Creates and checks the places the store's files live in. OwnershipProblem decides on a stat
 * result and an optional narrowing call, and PrivateFileProblem feeds it a descriptor's stat and
 * fchmod, so that the file checked is the file narrowed.
 */
#include "Folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

// Example: "/home/u/list.db" gives "/home/u"; "/x" gives an empty string too, since its only slash
// is at 0.
std::string ParentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Makes each prefix ending before a slash in turn ("/a", then "/a/b"). mkdir's mode passes through
// the umask, so only folders this call made are set to 0700 again, and every failure is ignored.
void MakeFolders(const std::string& folder) {
    std::size_t from = 0;
    while (from <= folder.size()) {
        const auto slash = folder.find('/', from);
        const std::string partial = folder.substr(0, slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) == 0)
            ::chmod(partial.c_str(), 0700);
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
}

std::optional<StoreFailure> OwnershipProblem(const struct stat& info, mode_t allowed,
                                             mode_t refusedWhenLeft,
                                             const std::function<int(mode_t)>& narrow) {
    if (info.st_uid != ::geteuid())
        return StoreFailure{.kind = StoreErrorKind::ForeignOwner,
                            .ownerUid = info.st_uid,
                            .processUid = ::geteuid()};
    // The special bits count as wide too. Example: 0644 with allowed 0600 gives 0044, and the
    // narrowing asks for 0600; if it fails, 0644 & 077 is still set, so the result is OpenToOthers
    // with the mode from before narrowing.
    const mode_t wide = info.st_mode & 07777 & ~allowed;
    if (wide == 0)
        return std::nullopt;
    if (narrow && narrow(info.st_mode & allowed) == 0)
        return std::nullopt;
    // errno is read right after the failed narrowing, before another call can change it.
    const int error = narrow ? errno : 0;
    if ((info.st_mode & refusedWhenLeft) == 0)
        return std::nullopt;
    return StoreFailure{.kind = StoreErrorKind::OpenToOthers,
                        .systemError = error,
                        .mode = static_cast<unsigned>(info.st_mode & 07777)};
}

std::optional<StoreFailure> PrivateFileProblem(int fd, Narrowing narrowing) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return StoreFailure{.kind = StoreErrorKind::SystemError, .systemError = errno};
    if (!S_ISREG(info.st_mode))
        return StoreFailure{.kind = StoreErrorKind::NotARegularFile};
    if (narrowing == Narrowing::LookOnly)
        return OwnershipProblem(info, 0600, 077, nullptr);
    return OwnershipProblem(info, 0600, 077, [fd](mode_t mode) { return ::fchmod(fd, mode); });
}

std::string UserBaseFolder(const char* name, const char* fallback) {
    if (const char* chosen = std::getenv(name); chosen && chosen[0] == '/')
        return chosen;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/" + fallback;
}
