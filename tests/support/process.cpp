#include "support/process.h"

#include "support/fixtures.h"

#include "files/retry.h"

#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrellis::testing {

namespace {

void write_all(int fd, const std::string& bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

int exit_status(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return -1;
}

int wait_status(pid_t pid)
{
    int status = 0;
    retry_on_eintr([&] { return ::waitpid(pid, &status, 0); });
    return exit_status(status);
}

Process::Process(const Command& command)
    : capture_out_(command.out_path.empty() && !command.close_out)
{
    const std::string in_path = io_ / "in";
    const std::string out_path = command.out_path.empty() ? io_ / "out" : command.out_path;
    const std::string err_path = io_ / "err";
    write_file(in_path, command.input);
    const std::string program =
        command.user ? runnable_by_anyone(command.program) : command.program;
    std::vector<std::string> arg_strings{program};
    arg_strings.insert(arg_strings.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv = pointers(arg_strings);
    std::vector<std::string> env_strings = command.env.value_or(std::vector<std::string>{});
    std::vector<char*> envp = pointers(env_strings);
    int fds[2] = {-1, -1};
    if (command.input_kind == Input::pipe && ::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (command.own_session)
            ::setsid();
        const int in = command.input_kind == Input::file   ? ::open(in_path.c_str(), O_RDONLY)
                       : command.input_kind == Input::pipe ? fds[0]
                                                           : -1;
        const int out =
            command.close_out ? -1 : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err =
            command.share_err ? -1 : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if ((command.input_kind != Input::closed && in < 0) || (!command.close_out && out < 0) ||
            (!command.share_err && err < 0))
            ::_exit(126);
        if (in >= 0)
            ::dup2(in, 0);
        else
            ::close(0);
        if (out >= 0)
            ::dup2(out, 1);
        else
            ::close(1);
        if (err >= 0)
            ::dup2(err, 2);
        for (const int fd : {in, out, err, fds[1]})
            if (fd > 2)
                ::close(fd);
        if (command.user && ::geteuid() == 0 &&
            (::setgid(*command.user) != 0 || ::setuid(*command.user) != 0))
            ::_exit(125);
        if (::chdir(command.dir.c_str()) != 0)
            ::_exit(126);
        if (command.env)
            ::execve(program.c_str(), argv.data(), envp.data());
        else
            ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (command.input_kind == Input::pipe) {
        ::close(fds[0]);
        ::signal(SIGPIPE, SIG_IGN);  // a program that stops reading ends the write
        write_all(fds[1], command.input);
        ::close(fds[1]);
    }
}

Process::~Process()
{
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait_status(pid_);
    }
}

bool Process::ended()
{
    int status = 0;
    if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = exit_status(status);
    return status_.has_value();
}

Finished Process::finish()
{
    if (!status_)
        status_ = wait_status(pid_);
    Finished finished;
    finished.status = *status_;
    if (capture_out_)
        finished.out = read_file(io_ / "out");
    finished.err = read_file(io_ / "err");
    return finished;
}

Finished run(const Command& command) { return Process(command).finish(); }

}  // namespace vantrellis::testing
