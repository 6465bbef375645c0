#include "launch/run_dir.h"

#include "files/whole_file.h"
#include "launch/launch_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error)
{
    throw LaunchError(describe(what, path) + ": " + std::strerror(error));
}

// The link is made under a name of its own and renamed over the old one,
// so "corvane" always points somewhere whole.
void link_data(const std::string& run_dir, const std::string& data_dir)
{
    const std::string link = run_dir + "/corvane";
    struct stat st;
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return;
    const std::string fresh = run_dir + "/.corvane." + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    if (::symlink(data_dir.c_str(), fresh.c_str()) != 0)
        fail("cannot link the data directory in", run_dir, errno);
    if (::rename(fresh.c_str(), link.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        fail("cannot link the data directory in", run_dir, error);
    }
}

// Written under a name of its own and renamed: the game never sees a
// chain.txt in part.
void put_chain(const std::string& run_dir, const std::string& chain)
{
    const std::string target = run_dir + "/chain.txt";
    std::string temp = run_dir + "/.chain.txt.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail("cannot write in", run_dir, errno);
    // mkstemp makes it private; give it the mode any new file gets here.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    if (error == 0)
        error = write_all(fd, chain);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        fail("cannot write", target, error);
    }
}

}  // namespace

void prepare_run_dir(const std::string& run_dir, const std::string& data_dir,
                     const std::string& chain)
{
    bool made = false;
    if (::mkdir(run_dir.c_str(), 0777) == 0) {
        made = true;
    } else if (errno != EEXIST) {
        fail("cannot make the run directory", run_dir, errno);
    } else {
        struct stat st;
        if (::stat(run_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw LaunchError(describe("not a directory", run_dir));
    }
    try {
        link_data(run_dir, data_dir);
        put_chain(run_dir, chain);
    } catch (const LaunchError&) {
        if (made) {
            ::unlink((run_dir + "/corvane").c_str());
            ::rmdir(run_dir.c_str());
        }
        throw;
    }
}

}  // namespace vantrellis
