/*
 * Starts a program in a forked child with the streams, session, limits and environment a Command
 * asks for, then collects its output, status and resource use. The constructor prepares strings,
 * pointer arrays and file paths before the fork, and become() sets up the child and execs or runs
 * the body. Captured output goes to files in a temporary directory, which finish() reads after the
 * child is reaped. In Process, waits for the child go through reap(), which keeps the raw status
 * in waited_ so that later calls return at once.
 */
#include "support/process.h"

#include "support/fixtures.h"

#include "files/retry.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantrellis::testing {

namespace {

// A pipe may take only part of the bytes in one write, hence the loop. An error, such as EPIPE
// from a reader that has gone, ends it with the rest unsent and nothing reported.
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

// The child's environment: the one given or ours, with the added settings
// in place of any of the same name.
std::vector<std::string> environment(const Command& c)
{
    std::vector<std::string> all;
    if (c.env)
        all = *c.env;
    else
        for (char** e = environ; *e != nullptr; ++e)
            all.emplace_back(*e);
    for (const std::string& setting : c.env_added) {
        // The name keeps its '=', so that PATH=/x replaces PATH=/bin but leaves PATHEXT=1 alone.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        const auto same = std::find_if(all.begin(), all.end(),
                                       [&](const std::string& s) { return s.starts_with(name); });
        if (same != all.end())
            *same = setting;
        else
            all.push_back(setting);
    }
    return all;
}

// What the child needs, made before the fork: the child of a test with
// threads must not allocate.
struct Prepared {
    const Command& c;
    std::string program;
    std::vector<char*> argv;
    char** envp;
    std::string in_path;   // "" for none of ours to open
    std::string out_path;  // "" for none
    std::string err_path;  // "" for none
    int err_flags;
    int pipe_in[2];
};

bool handed_as(const Command& c, int fd)
{
    for (const Handed& h : c.handed)
        if (h.as == fd)
            return true;
    return false;
}

// The child's side, up to the exec (or the body's end).
[[noreturn]] void become(const Prepared& p)
{
    const Command& c = p.c;
    // The new session comes first, as TIOCSCTTY needs a session leader that has no controlling
    // terminal yet.
    if (c.own_session || c.controlling_tty >= 0)
        ::setsid();
    if (c.controlling_tty >= 0)
        ::ioctl(c.controlling_tty, TIOCSCTTY, 0);
    if (c.background) {
        // The session leader stays in the foreground as a shell would;
        // the program runs in a process group of its own.
        const pid_t program = ::fork();
        // Parent and child both set the group, so that it is in place whichever of them runs first
        // after the fork.
        if (program > 0) {
            ::setpgid(program, program);
            int status = 0;
            // WUNTRACED makes a stop end the wait as well. A stop by SIGTTIN, 21 on Linux, is
            // reported as 221.
            retry_on_eintr([&] { return ::waitpid(program, &status, WUNTRACED); });
            if (WIFSTOPPED(status)) {
                ::kill(program, SIGKILL);
                ::_exit(200 + WSTOPSIG(status) > 255 ? 255 : 200 + WSTOPSIG(status));
            }
            ::_exit(exit_status(status));
        }
        ::setpgid(0, 0);
    }

    // For each stream a given descriptor wins, then a path; standard input falls back to the
    // pipe's reading end. With -1 there is nothing to put in place: standard input and output are
    // then closed, while standard error stays as inherited.
    const int in = c.in_fd >= 0            ? c.in_fd
                   : !p.in_path.empty()    ? ::open(p.in_path.c_str(), O_RDONLY)
                   : p.pipe_in[0] >= 0     ? p.pipe_in[0]
                                           : -1;
    const int out = c.out_fd >= 0          ? c.out_fd
                    : !p.out_path.empty()  ? ::open(p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                           : -1;
    const int err = c.err_fd >= 0          ? c.err_fd
                    : !p.err_path.empty()  ? ::open(p.err_path.c_str(), p.err_flags, 0644)
                                           : -1;
    // A -1 is a failure only where a path or the pipe should have supplied the stream.
    if ((in < 0 && (!p.in_path.empty() || p.pipe_in[0] >= 0)) || (out < 0 && !p.out_path.empty()) ||
        (err < 0 && !p.err_path.empty()))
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
    // Runs after the standard streams are in place, so a handed descriptor whose `as` is 0, 1 or 2
    // replaces that stream.
    for (const Handed& h : c.handed) {
        if (h.ours == h.as)
            ::fcntl(h.as, F_SETFD, 0);  // kept across the exec, as dup2 would
        else
            ::dup2(h.ours, h.as);
    }
    // The descriptors it got its streams from, ours or opened here.
    for (const int fd : {in, out, err, p.pipe_in[1], c.controlling_tty})
        if (fd > 2 && !handed_as(c, fd))
            ::close(fd);
    if (c.close_others)
        for (int fd = 3; fd < 1024; ++fd)
            if (!handed_as(c, fd))
                ::close(fd);
    for (const int fd : c.closed)
        ::close(fd);
    // An empty list starts the program with no signal blocked, which differs from an unset one.
    if (c.blocked) {
        sigset_t mask;
        sigemptyset(&mask);
        for (const int sig : *c.blocked)
            sigaddset(&mask, sig);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    }
    // Set after the opens and dup2 calls, which a small RLIMIT_NOFILE could make fail, and before
    // the change of user, as raising a hard limit takes privilege.
    for (const auto& [resource, value] : c.limits) {
        const rlimit limit{value, value};
        ::setrlimit(resource, &limit);
    }
    // The group changes first, since after setuid() the process no longer has the right to change
    // it. The stream files were opened above with our own rights, but the chdir and exec below run
    // with the new user's.
    if (c.user && ::geteuid() == 0 && (::setgid(*c.user) != 0 || ::setuid(*c.user) != 0))
        ::_exit(125);
    if (::chdir(c.dir.c_str()) != 0)
        ::_exit(126);
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent.
    if (c.body)
        ::_exit(c.body());
    // execvpe searches the PATH of this process's own environment; p.envp is only what the program
    // receives.
    if (c.search_path)
        ::execvpe(p.program.c_str(), p.argv.data(), p.envp);
    else
        ::execve(p.program.c_str(), p.argv.data(), p.envp);
    ::_exit(127);
}

}  // namespace

// Signals are numbered as a shell does: an end by SIGKILL, 9, gives 137. A status that is neither
// an exit nor a death by signal gives -1.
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
    : capture_out_(command.out_fd < 0 && command.out_path.empty() && !command.close_out),
      capture_err_(command.err_fd < 0 && command.err_path.empty() && !command.share_err)
{
    const bool own_input = command.in_fd < 0 && command.in_path.empty();
    const bool input_file = own_input && command.input_kind == Input::file;
    if (input_file || capture_out_ || capture_err_)
        io_.emplace();
    Prepared p{command, command.user ? runnable_by_anyone(command.program) : command.program,
               {}, environ, "", "", "", 0, {-1, -1}};
    if (input_file) {
        p.in_path = *io_ / "in";
        write_file(p.in_path, command.input);
    } else if (command.in_fd < 0) {
        p.in_path = command.in_path;
    }
    if (command.out_fd < 0)
        p.out_path = capture_out_ ? *io_ / "out" : command.close_out ? "" : command.out_path;
    if (command.err_fd < 0 && capture_err_) {
        p.err_path = *io_ / "err";
        p.err_flags = O_WRONLY | O_CREAT | O_TRUNC;
    } else if (command.err_fd < 0 && !command.err_path.empty()) {
        p.err_path = command.err_path;
        p.err_flags = O_WRONLY | O_CREAT | O_APPEND;
    }
    // p.argv and, further down, p.envp point into the buffers of these local strings, so the
    // vectors must stay unchanged and alive until the fork gives the child its own copy.
    std::vector<std::string> arg_strings{p.program};
    arg_strings.insert(arg_strings.end(), command.args.begin(), command.args.end());
    p.argv = pointers(arg_strings);
    std::vector<std::string> env_strings;
    std::vector<char*> envp;
    if (command.env || !command.env_added.empty()) {
        env_strings = environment(command);
        envp = pointers(env_strings);
        p.envp = envp.data();
    }
    if (own_input && command.input_kind == Input::pipe && ::pipe(p.pipe_in) != 0)
        throw std::runtime_error("pipe failed");

    started_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0)
        become(p);
    // Ignoring SIGPIPE applies to this whole process and stays in force after the constructor.
    if (p.pipe_in[0] >= 0) {
        ::close(p.pipe_in[0]);
        ::signal(SIGPIPE, SIG_IGN);  // a program that stops reading ends the write
        // The write happens inside the constructor, so input larger than the pipe can hold keeps
        // the constructor waiting until the program reads.
        write_all(p.pipe_in[1], command.input);
        ::close(p.pipe_in[1]);
    }
}

Process::~Process()
{
    // Once the child is reaped its pid may belong to another process, so nothing is signalled
    // then.
    if (!waited_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

bool Process::reap(bool wait)
{
    if (waited_)
        return true;
    int status = 0;
    // wait4 gives the resource use of this one child with its status. With WNOHANG it returns 0
    // while the child still runs, which the next check reports as false.
    const pid_t got = wait ? retry_on_eintr([&] { return ::wait4(pid_, &status, 0, &usage_); })
                           : ::wait4(pid_, &status, WNOHANG, &usage_);
    if (got != pid_ && !wait)
        return false;
    // This is the time the end was noticed: under wait_for() it can trail the real end by a 2 ms
    // pause or one run of `meanwhile`.
    ended_at_ = std::chrono::steady_clock::now();
    waited_ = status;
    return true;
}

bool Process::ended() { return reap(false); }

bool Process::wait_for(int ms, const std::function<void()>& meanwhile)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (reap(false))
            return true;
        if (meanwhile)
            meanwhile();
        else
            ::usleep(2000);
    }
    // A last look after the deadline catches an end during the final pause, and makes a wait of 0
    // ms a plain check.
    return reap(false);
}

int Process::exit_within(int ms, const std::function<void()>& meanwhile)
{
    return wait_for(ms, meanwhile) ? exit_status(*waited_) : -1;
}

void Process::signal(int sig) const { ::kill(pid_, sig); }

// A negative pid names a process group, so the child must lead one, as own_session or
// controlling_tty makes it do. A `background` program has a group of its own, which this does not
// reach.
void Process::signal_group(int sig) const { ::kill(-pid_, sig); }

Finished Process::finish()
{
    reap(true);
    Finished finished;
    finished.status = exit_status(*waited_);
    if (capture_out_)
        finished.out = read_file(*io_ / "out");
    if (capture_err_)
        finished.err = read_file(*io_ / "err");
    finished.max_rss_kib = usage_.ru_maxrss;
    finished.seconds = std::chrono::duration<double>(ended_at_ - started_).count();
    return finished;
}

Finished run(const Command& command) { return Process(command).finish(); }

LostOutput::LostOutput(Command& command, const std::string& kind)
{
    if (kind == "closed") {
        command.close_out = true;
    } else if (kind == "/dev/full") {
        command.out_path = "/dev/full";
    } else {
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("pipe failed");
        ::close(ends[0]);
        // The child opens this path itself after the fork, under the same number, so the writing
        // end must stay open here until the program has started.
        pipe_end_ = ends[1];
        command.out_path = "/dev/fd/" + std::to_string(pipe_end_);
    }
}

LostOutput::~LostOutput()
{
    if (pipe_end_ >= 0)
        ::close(pipe_end_);
}

}  // namespace vantrellis::testing
