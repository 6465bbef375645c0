#include "launch/run_dir.h"

#include "files/new_file.h"
#include "files/path_parts.h"
#include "files/refusal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// The link is made under a name of its own and renamed over the old one,
// so "corvane" always points somewhere whole.
void link_data(int dir_fd, const std::string& run_dir, const std::string& data_dir)
{
    struct stat st;
    if (::fstatat(dir_fd, "corvane", &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
        return;
    NewFile link = NewFile::link({dir_fd, "corvane", join_path(run_dir, "corvane")}, data_dir);
    link.commit();
}

// Written under a name of its own and renamed: the game never sees a
// chain.txt in part.
void put_chain(int dir_fd, const std::string& run_dir, const std::string& chain)
{
    NewFile file({dir_fd, "chain.txt", join_path(run_dir, "chain.txt")});
    file.write(chain);
    file.commit();
}

}  // namespace

void prepare_run_dir(const std::string& run_dir, const std::string& data_dir,
                     const std::string& chain)
{
    bool made = false;
    if (::mkdir(run_dir.c_str(), 0777) == 0)
        made = true;
    else if (errno != EEXIST)
        throw Refusal{"cannot make the run directory", run_dir, errno};
    const int dir_fd = ::open(run_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        if (errno == ENOTDIR)
            throw Refusal{"not a directory", run_dir};
        throw Refusal{"cannot enter", run_dir, errno};
    }
    try {
        link_data(dir_fd, run_dir, data_dir);
        put_chain(dir_fd, run_dir, chain);
    } catch (const Refusal&) {
        if (made) {
            ::unlinkat(dir_fd, "corvane", 0);
            ::rmdir(run_dir.c_str());
        }
        ::close(dir_fd);
        throw;
    }
    ::close(dir_fd);
}

}  // namespace vantrellis
