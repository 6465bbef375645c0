#include "launch/run_dir.h"

#include "files/file_calls.h"
#include "files/new_file.h"
#include "files/path_parts.h"
#include "files/refusal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// A link, or a directory someone else could fill, would let another user
// choose where the game's files go.
OpenFd open_own(int node_fd, const std::string& shown)
{
    const FileCalls& calls = file_calls();
    OpenFd dir(calls.openat(node_fd, run_dir_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    struct stat st;
    if (!dir) {
        const int error = errno;
        if (calls.fstatat(node_fd, run_dir_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                throw Refusal{"a link, not a directory", shown};
            if (!S_ISDIR(st.st_mode))
                throw Refusal{"not a directory", shown};
        }
        throw Refusal{"cannot open", shown, error};
    }
    if (calls.fstat(dir.get(), &st) != 0)
        throw Refusal{"cannot open", shown, errno};
    if (st.st_uid != ::geteuid())
        throw Refusal{"owned by another user", shown};
    if ((st.st_mode & S_IWOTH) != 0)
        throw Refusal{"writable by other users", shown};
    return dir;
}

// The link is made under a name of its own and renamed over the old one,
// so "corvane" always points somewhere whole, and at this call's data
// directory.
void link_data(int dir_fd, const std::string& shown, const std::string& data_dir)
{
    const std::string link = join_path(shown, "corvane");
    struct stat st;
    if (file_calls().fstatat(dir_fd, "corvane", &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
        throw Refusal{"not the launcher's link to the data directory", link};
    NewFile fresh = NewFile::link({dir_fd, "corvane", link}, data_dir);
    fresh.commit();
}

// Written under a name of its own and renamed: the game never sees a
// chain.txt in part.
void put_chain(int dir_fd, const std::string& shown, const std::string& chain)
{
    NewFile file({dir_fd, "chain.txt", join_path(shown, "chain.txt")});
    file.write(chain);
    file.commit();
}

}  // namespace

OpenFd prepare_run_dir(int node_fd, const std::string& shown, const std::string& data_dir,
                       const std::string& chain)
{
    const FileCalls& calls = file_calls();
    bool made = false;
    if (calls.mkdirat(node_fd, run_dir_name, 0755) == 0)
        made = true;
    else if (errno != EEXIST)
        throw Refusal{"cannot make the run directory", shown, errno};
    OpenFd dir;
    try {
        dir = open_own(node_fd, shown);
        link_data(dir.get(), shown, data_dir);
        put_chain(dir.get(), shown, chain);
    } catch (const Refusal&) {
        if (made) {
            if (dir) {
                calls.unlinkat(dir.get(), "chain.txt", 0);
                calls.unlinkat(dir.get(), "corvane", 0);
            }
            calls.unlinkat(node_fd, run_dir_name, AT_REMOVEDIR);
        }
        throw;
    }
    return dir;
}

}  // namespace vantrellis
