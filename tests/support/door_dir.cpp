/*
 * Lays out an unpacked door from the built binaries, reads sample drop files from the source tree
 * and backdates files for tests that depend on age.
 */
#include "support/door_dir.h"

#include "support/board.h"

#include <fcntl.h>
#include <ctime>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VANTRELLIS_LAUNCHER
#error "VANTRELLIS_LAUNCHER names the launcher under test"
#endif

namespace vantrellis::testing {

std::string drop_fixture(const std::string& name)
{
    return read_file(std::string(VANTRELLIS_SOURCE_DIR) + "/tests/drop-files/" + name);
}

void make_door_dir(const std::string& dir)
{
    ::mkdir(dir.c_str(), 0755);
    write_file(dir + "/vantrellis", read_file(VANTRELLIS_BINARY));
    write_file(dir + "/vantrellis-door", read_file(VANTRELLIS_LAUNCHER));
    write_file(dir + "/vantrellis-players", read_file(VANTRELLIS_PLAYERS_BINARY));
    // Only the contents were copied above, not the mode, so the programs need their execute bits
    // set here.
    for (const char* program : {"/vantrellis", "/vantrellis-door", "/vantrellis-players"})
        ::chmod((dir + program).c_str(), 0755);
    ::mkdir((dir + "/corvane").c_str(), 0755);
}

void make_older(const std::string& path, long seconds)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    // The first entry is the access time and the second the modification time; both move back, so
    // 60 gives one minute ago for each.
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

}  // namespace vantrellis::testing
