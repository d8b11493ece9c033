#pragma once
// The places of the store's files: folders made private to the user, what is wrong with a place
// another user could reach, and the user's base folders.

#include "StoreError.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

// The folder part of path; empty when the path names none, so that a bare file name never
// changes the rights of the working folder.
std::string ParentFolder(const std::string& path);

// mkdir -p; the folders this creates are 0700 whatever the umask: the owner must be able to
// enter them and make the store in them. Existing folders, symlinked ones included, are fine;
// what cannot be made shows when the folder is checked.
void MakeFolders(const std::string& folder);

// Only the user may own a file or folder of the program's, and only the user may use it: the
// owner and rights are all that keep it from others. Rights wider than allowed are narrowed
// (narrow gets the rights to set); what stays open to others (refusedWhenLeft) after that is
// refused. Without narrow (a look that changes nothing) rights wider than allowed are left as
// they are, and refused as above. Returns the refusal, without its place; nothing when all is
// well.
std::optional<StoreFailure> OwnershipProblem(const struct stat& info, mode_t allowed,
                                             mode_t refusedWhenLeft,
                                             const std::function<int(mode_t)>& narrow);

// The same for the file open on fd, which must also be a regular file: allowed 0600, refused
// while others may still read or write it; narrowed unless only looked at.
enum class Narrowing { Narrow, LookOnly };
std::optional<StoreFailure> PrivateFileProblem(int fd, Narrowing narrowing = Narrowing::Narrow);

// $name when it is an absolute path, otherwise the user's home followed by fallback
// (".local/share" for XDG_DATA_HOME, ".local/state" for XDG_STATE_HOME).
std::string UserBaseFolder(const char* name, const char* fallback);
