#include "support/board.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VANTRELLIS_BINARY
#error "VANTRELLIS_BINARY names the game under test"
#endif

namespace vantrellis::testing {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TempDir::TempDir()
{
    char templ[] = "/tmp/vantrellis-test-XXXXXX";
    if (!::mkdtemp(templ))
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir()
{
    ::nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) {
            ::chmod(p, 0700);
            return ::remove(p);
        },
        16, FTW_DEPTH | FTW_PHYS);
}

std::string runnable_by_anyone(const std::string& binary)
{
    static TempDir copies;  // made open to all
    static std::map<std::string, std::string> made;
    auto [at, fresh] = made.try_emplace(binary, copies / std::to_string(made.size()));
    if (fresh) {
        write_file(at->second, read_file(binary));
        ::chmod(at->second.c_str(), 0755);
    }
    return at->second;
}

Board::Board(const std::string& door, bool with_data_dir)
{
    if (!door.empty())
        write_file(path("chain.txt"), door);
    if (with_data_dir)
        ::mkdir(path("corvane").c_str(), 0755);
}

namespace {

[[noreturn]] void exec_game(const std::string& dir, const std::vector<std::string>& args)
{
    ::setsid();  // no controlling terminal: the echo is dropped, as on many boards
    if (::chdir(dir.c_str()) != 0)
        ::_exit(126);
    std::vector<char*> argv;
    std::string prog = VANTRELLIS_BINARY;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(prog.c_str(), argv.data());
    ::_exit(127);
}

int decode_status(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int wait_status(int pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return decode_status(status);
}

RunResult run_game(const std::string& dir, const std::string& keys, const RunOptions& options)
{
    TempDir io;
    const std::string keys_path = io / "keys";
    const std::string out_path = options.stdout_path.empty() ? io / "out" : options.stdout_path;
    write_file(keys_path, keys);
    int fds[2] = {-1, -1};
    if (options.stdin_kind == Stdin::pipe && ::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");

    const int pid = ::fork();
    if (pid == 0) {
        int in = options.stdin_kind == Stdin::pipe ? fds[0] : ::open(keys_path.c_str(), O_RDONLY);
        ::dup2(in, 0);
        if (options.close_stdout) {
            ::close(1);
        } else {
            const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
        }
        if (fds[1] >= 0)
            ::close(fds[1]);
        exec_game(dir, options.args);
    }
    if (options.stdin_kind == Stdin::pipe) {
        ::close(fds[0]);
        ::signal(SIGPIPE, SIG_IGN);
        const char* p = keys.data();
        std::size_t left = keys.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    }
    RunResult r;
    r.status = wait_status(pid);
    if (options.stdout_path.empty() && !options.close_stdout)
        r.out = read_file(out_path);
    return r;
}

int start_game(const std::string& dir, const std::string& keys_path, const std::string& out_path)
{
    const int pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(keys_path.c_str(), O_RDONLY), 0);
        ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        exec_game(dir, {});
    }
    return pid;
}

long run_peak_rss_kib(const std::string& dir, const std::string& keys_path)
{
    const std::string cmd = "'" VANTRELLIS_PEAK_RSS "' '" + dir + "' '" + keys_path +
                            "' '" VANTRELLIS_BINARY "'";
    FILE* probe = ::popen(cmd.c_str(), "r");
    if (!probe)
        return -1;
    long kib = -1;
    if (std::fscanf(probe, "%ld", &kib) != 1)
        kib = -1;
    return ::pclose(probe) == 0 ? kib : -1;
}

std::vector<int> run_nodes_at_once(const std::string& shared_data_dir, int nodes,
                                   const std::string& prefix, const std::string& keys)
{
    std::vector<std::unique_ptr<TempDir>> dirs;
    TempDir io;
    write_file(io / "keys", keys);
    for (int i = 0; i < nodes; ++i) {
        dirs.push_back(std::make_unique<TempDir>());
        const TempDir& d = *dirs.back();
        write_file(d / "chain.txt", door_file(prefix + std::to_string(i)));
        if (::symlink(shared_data_dir.c_str(), (d / "corvane").c_str()) != 0)
            throw std::runtime_error("symlink failed");
    }
    std::vector<int> pids;
    for (int i = 0; i < nodes; ++i)
        pids.push_back(start_game(dirs[static_cast<std::size_t>(i)]->path(), io / "keys",
                                  io / ("out" + std::to_string(i))));
    std::vector<int> statuses;
    for (int pid : pids)
        statuses.push_back(wait_status(pid));
    return statuses;
}

}  // namespace vantrellis::testing
