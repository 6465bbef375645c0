#include "support/door_dir.h"

#include "support/board.h"

#include <fcntl.h>
#include <ctime>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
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
    ::chmod((dir + "/vantrellis").c_str(), 0755);
    ::chmod((dir + "/vantrellis-door").c_str(), 0755);
    ::mkdir((dir + "/corvane").c_str(), 0755);
}

void make_older(const std::string& path, long seconds)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

LaunchRun run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& keys, const std::vector<std::string>& env,
                      const std::string& cwd)
{
    TempDir io;
    write_file(io / "keys", keys);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int in = ::open((io / "keys").c_str(), O_RDONLY);
        const int out = ::open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    LaunchRun run;
    run.out = read_file(io / "out");
    run.err = read_file(io / "err");
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace vantrellis::testing
