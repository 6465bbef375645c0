// The file system as the launcher sees it: small, so its callers stay
// plain code over byte strings.  Names inside a directory are taken
// relative to that directory, opened once.
#pragma once

#include "drops/drop_choice.h"
#include "files/open_fd.h"
#include "files/own_place.h"
#include "files/path_parts.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vantrellis {

enum class DirUse { list, look_up };

// A directory as the board names it (links followed: that is its choice),
// open to list it, or only to look names up in it (no right to read it
// needed).  Throws Refusal.
OpenFd open_directory(const std::string& path, DirUse use);

// Whether a file found in a directory may be the caller's drop file: a
// regular file, not a link, of the launcher's user or of root.  Anyone who
// may write the directory could have put anything else there.
bool may_read_found(const struct stat& st);

struct DropListing {
    std::vector<DropEntry> files;          // with their kinds and times
    std::vector<std::string> passed_over;  // drop files' names, not read, sorted
};

// The files of the directory open as `dir_fd` whose names are a drop
// file's: those it may read, and the links and other users' files passed
// over.  `shown` names the directory in a refusal.  Throws Refusal.
DropListing list_drop_files(int dir_fd, const std::string& shown);

// The whole file `name` of the directory `dir_fd` (AT_FDCWD for a path),
// at most `limit` bytes.  A file `found` in a directory is read only as
// may_read_found() allows, whatever was put there since it was listed.
// Throws Refusal, naming `shown`.
std::string read_small_file(int dir_fd, const std::string& name, const std::string& shown,
                            std::size_t limit, bool found);

}  // namespace vantrellis
