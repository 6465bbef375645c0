// rlogin_runs LAUNCHER [ROUNDS]: the door server under load, as systemd
// runs it (systemd-socket-activate --accept --inetd, one launcher per
// connection): one caller's time from connecting to the game's end beside
// the plain launcher's, then 200 and 1,000 callers at once on loopback,
// each greeted, playing and stored in its board's player file, with the
// time from its handshake to its greeting and the games' memory while all
// wait at the sign-up prompt.  Each of these for boards without a secret and
// for boards with one (the handshake's client-user field holding it), side
// by side in the one run: the secret's cost.
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "timed_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using vantrellis::bench::median;
using Clock = std::chrono::steady_clock;

namespace {

const int boards = 8;
const std::string prompt = "Would you like to play?\r\n";
const std::string command = "Command?  ";

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "rlogin_runs: %s\n", why.c_str());
    std::exit(1);
}

// Boards B0 up have no secret, S0 up this one.
const std::string secret = "Vq3ZkT9aLm2XcP7rWb5NdY8sHe";

std::string board_tag(int i, char kind = 'B')
{
    std::string tag(1, kind);
    tag += std::to_string(i);
    return tag;
}

std::string handshake(const std::string& tag, const std::string& name)
{
    const std::string client = tag[0] == 'S' ? secret : "bench";
    return std::string(1, '\0') + client + '\0' + "[" + tag + "]" + name + '\0' + "ansi/38400" + '\0';
}

int free_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    close(fd);
    return ntohs(at.sin_port);
}

int connect_to(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Caller {
    int fd = -1;
    std::string got;
    int stage = 0;  // 0 to the greeting, 1 to the command prompt, 2 to the end, 3 done
    Clock::time_point sent;
    double to_greeting = 0;
};

// Reads what arrived; moves each caller on: the greeting seen (the "y"
// after it is the caller's to send), "q" at the command prompt, closed at
// the end.  Returns once every caller is
// at stage `until`, or fails after `seconds`.
void drive(std::vector<Caller>& callers, int until, double seconds)
{
    const Clock::time_point start = Clock::now();
    std::vector<pollfd> fds(callers.size());
    for (;;) {
        std::size_t waiting = 0;
        for (std::size_t i = 0; i < callers.size(); ++i) {
            fds[i] = {callers[i].stage < until ? callers[i].fd : -1, POLLIN, 0};
            waiting += callers[i].stage < until ? 1 : 0;
        }
        if (waiting == 0)
            return;
        if (since(start) > seconds)
            fail(std::to_string(waiting) + " callers not through after " + std::to_string(seconds) + " s");
        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            fail("poll");
        for (std::size_t i = 0; i < callers.size(); ++i) {
            Caller& c = callers[i];
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[8192];
            const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n > 0)
                c.got.append(buf, static_cast<std::size_t>(n));
            if (c.stage == 0 && c.got.find(prompt) != std::string::npos) {
                c.to_greeting = std::chrono::duration<double>(Clock::now() - c.sent).count();
                c.stage = 1;
            } else if (c.stage == 1 && until > 1 && c.got.find(command) != std::string::npos) {
                c.stage = 2;
                send(c.fd, "q", 1, MSG_NOSIGNAL);
            } else if (c.stage == 2 && n <= 0) {
                c.stage = 3;
                close(c.fd);
                c.fd = -1;
            } else if (n <= 0 && c.stage < 2) {
                fail("a caller's connection ended early: " + c.got.substr(0, 200));
            }
        }
    }
}

long status_kib(pid_t pid, const char* path, const char* field)
{
    const std::string file = "/proc/" + std::to_string(pid) + "/" + path;
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    const std::size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, len) == 0)
            kib = std::atol(line + len);
    std::fclose(f);
    return kib;
}

// The games the activator runs now: its children, each the game by now.
std::vector<pid_t> games_of(pid_t parent)
{
    std::vector<pid_t> found;
    DIR* d = opendir("/proc");
    while (const dirent* e = readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        const std::string stat = "/proc/" + std::string(e->d_name) + "/stat";
        FILE* f = std::fopen(stat.c_str(), "r");
        if (!f)
            continue;
        int p = 0, ppid = 0;
        char comm[64] = "", state = 0;
        if (std::fscanf(f, "%d (%63[^)]) %c %d", &p, comm, &state, &ppid) == 4 && ppid == parent &&
            std::strcmp(comm, "vantrellis") == 0)
            found.push_back(pid);
        std::fclose(f);
    }
    closedir(d);
    return found;
}

std::size_t records_in(const std::string& file)
{
    struct stat st;
    return stat(file.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) / 874 : 0;
}

struct Burst {
    std::size_t callers;
    double median, slowest;
    double rss_kib, pss_kib;  // per game
    bool all_stored;
};

Burst burst(int port, pid_t activator, const std::string& root, std::size_t n, int run, char kind)
{
    std::vector<std::size_t> before(boards);
    for (int b = 0; b < boards; ++b)
        before[static_cast<std::size_t>(b)] = records_in(root + "/" + board_tag(b, kind) + "/corvane.dat");
    std::vector<Caller> callers(n);
    for (std::size_t i = 0; i < n; ++i) {
        Caller& c = callers[i];
        c.sent = Clock::now();
        c.fd = connect_to(port);
        if (c.fd < 0)
            fail("connect: " + std::string(std::strerror(errno)));
        const std::string hs = handshake(board_tag(static_cast<int>(i % boards), kind),
                                         "Caller " + std::to_string(run) + "-" + std::to_string(i));
        send(c.fd, hs.data(), hs.size(), MSG_NOSIGNAL);
    }
    drive(callers, 1, 120);
    // Everyone waits at the sign-up prompt: the games' memory now.
    const std::vector<pid_t> games = games_of(activator);
    double rss = 0, pss = 0;
    for (pid_t g : games) {
        rss += double(status_kib(g, "status", "VmRSS:"));
        pss += double(status_kib(g, "smaps_rollup", "Pss:"));
    }
    if (games.size() != n)
        fail(std::to_string(games.size()) + " games for " + std::to_string(n) + " callers");
    for (Caller& c : callers)
        send(c.fd, "y", 1, MSG_NOSIGNAL);
    drive(callers, 3, 120);
    std::vector<double> times;
    for (const Caller& c : callers)
        times.push_back(c.to_greeting);
    // The last games may still be closing: wait for them to go.
    for (int i = 0; i < 2000 && !games_of(activator).empty(); ++i)
        usleep(5000);
    bool stored = true;
    for (int b = 0; b < boards; ++b) {
        // A board's file begins with its placeholder, made by whichever
        // of its first callers came first.
        const std::size_t had = before[static_cast<std::size_t>(b)];
        const std::size_t expected = (had == 0 ? 1 : had) + n / boards +
                                     (static_cast<std::size_t>(b) < n % boards ? 1 : 0);
        stored = stored && records_in(root + "/" + board_tag(b, kind) + "/corvane.dat") == expected;
    }
    return {n, median(times), *std::max_element(times.begin(), times.end()), rss / double(n),
            pss / double(n), stored};
}

// One caller to the game's end (the handshake and "n", the refusal at
// the sign-up), from the connect to the close.
double one_call(int port, const std::string& tag)
{
    const Clock::time_point t0 = Clock::now();
    const int fd = connect_to(port);
    if (fd < 0)
        fail("connect");
    const std::string hs = handshake(tag, "Lone Caller") + "n";
    send(fd, hs.data(), hs.size(), MSG_NOSIGNAL);
    char buf[8192];
    while (recv(fd, buf, sizeof buf, 0) > 0) {
    }
    close(fd);
    return since(t0);
}

// A child started as inetd starts one (fork from this small program, the
// accepted end of a loopback connection as standard input and output),
// timed from its fork until the caller's end of the connection ends.
// `sent` goes to it first.
double inetd_run(int listener, int port, const std::vector<std::string>& argv, const std::string& dir,
                 const std::string& sent)
{
    const int caller = connect_to(port);
    const int served = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0 || served < 0)
        fail("no loopback connection");
    vantrellis::testing::Command launcher;
    launcher.program = argv[0];
    launcher.args.assign(argv.begin() + 1, argv.end());
    launcher.dir = dir;
    launcher.own_session = true;
    launcher.in_fd = launcher.out_fd = served;
    launcher.err_path = "/dev/null";
    vantrellis::testing::Process child(launcher);
    close(served);
    send(caller, sent.data(), sent.size(), MSG_NOSIGNAL);
    char buf[8192];
    while (recv(caller, buf, sizeof buf, 0) > 0) {
    }
    const double seconds = since(child.started());
    close(caller);
    child.finish();
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: rlogin_runs LAUNCHER [ROUNDS]\n", stderr);
        return 2;
    }
    char launcher_path[4096];
    if (!realpath(argv[1], launcher_path))
        fail(std::string(argv[1]) + ": " + std::strerror(errno));
    const std::string launcher = launcher_path;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    // A thousand connections and their games.
    rlimit files{8192, 8192};
    if (setrlimit(RLIMIT_NOFILE, &files) != 0)
        fail("cannot raise the descriptor limit to 8192");
    signal(SIGPIPE, SIG_IGN);

    char templ[] = "/tmp/vantrellis-bench-XXXXXX";
    const std::string dir = mkdtemp(templ);
    const std::string root = dir + "/root";
    mkdir(root.c_str(), 0755);
    for (int b = 0; b < boards; ++b) {
        mkdir((root + "/" + board_tag(b)).c_str(), 0755);
        const std::string with = root + "/" + board_tag(b, 'S');
        mkdir(with.c_str(), 0755);
        vantrellis::testing::write_file(with + "/rlogin-secret", secret + "\n");
        chmod((with + "/rlogin-secret").c_str(), 0600);
    }
    // The plain launcher's node: the same caller from a chain.txt.
    const std::string node = dir + "/node1";
    const std::string data = dir + "/data";
    mkdir(node.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    vantrellis::testing::write_file(node + "/chain.txt", vantrellis::testing::door_file("Lone Caller"));

    const int port = free_port();
    vantrellis::testing::Command activation;
    activation.program = "/usr/bin/systemd-socket-activate";
    activation.args = {"--accept", "--inetd", "-l", "127.0.0.1:" + std::to_string(port), launcher,
                       "--rlogin", root};
    activation.own_session = true;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    activation.in_fd = activation.out_fd = activation.err_fd = null;
    vantrellis::testing::Process activator_run(activation);
    close(null);
    const pid_t activator = activator_run.pid();
    for (int i = 0; i < 500; ++i) {
        const int fd = connect_to(port);
        if (fd >= 0) {
            close(fd);
            break;
        }
        usleep(10000);
    }
    // One caller, three ways, interleaved round by round: the plain
    // launcher with a chain.txt, the door server's launcher started as
    // inetd would, and the door server through systemd-socket-activate.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        fail("no listener");
    const int own_port = ntohs(at.sin_port);
    const auto plain_run = [&] { return inetd_run(listener, own_port, {launcher, node, data}, dir, "n"); };
    const auto inetd = [&](char kind) {
        return inetd_run(listener, own_port, {launcher, "--rlogin", root}, dir,
                         handshake(board_tag(0, kind), "Lone Caller") + "n");
    };
    const auto activated = [&](char kind) { return one_call(port, board_tag(0, kind)); };
    std::vector<double> plain, served, through, served_secret, through_secret;
    plain_run();
    inetd('B');
    inetd('S');
    activated('B');
    activated('S');
    for (int i = 0; i < rounds; ++i) {
        const int first = i % 5;
        for (int k = 0; k < 5; ++k) {
            const int which = (first + k) % 5;
            if (which == 0)
                plain.push_back(plain_run());
            else if (which == 1)
                served.push_back(inetd('B'));
            else if (which == 2)
                through.push_back(activated('B'));
            else if (which == 3)
                served_secret.push_back(inetd('S'));
            else
                through_secret.push_back(activated('S'));
        }
    }
    close(listener);
    const double ratio = median(served) / median(plain);
    const double ratio_through = median(through) / median(plain);
    const double secret_cost = median(served_secret) / median(served);
    bool met = ratio <= 1.2 && secret_cost <= 1.05;
    std::printf("| one caller to the end (sign-up refused), on a loopback connection | time | against the plain launcher | target |\n|---|---|---|---|\n");
    std::printf("| the plain launcher, a chain.txt (`vantrellis-door NODE DATA`) | %.2f ms | 1.00 | |\n",
                median(plain) * 1e3);
    std::printf("| the door server's launcher started as inetd starts it (`--rlogin`, the handshake first) | %.2f ms | %.2f | <= 1.20 %s |\n",
                median(served) * 1e3, ratio, ratio <= 1.2 ? "met" : "MISSED");
    std::printf("| the same through systemd-socket-activate (its accept, fork and exec included) | %.2f ms | %.2f | (the engine's own cost) |\n",
                median(through) * 1e3, ratio_through);
    std::printf("| the inetd start, a board with a secret | %.2f ms | %.2f (%.3f of without) | <= 1.05 of without %s |\n",
                median(served_secret) * 1e3, median(served_secret) / median(plain), secret_cost,
                secret_cost <= 1.05 ? "met" : "MISSED");
    std::printf("| through systemd-socket-activate, a board with a secret | %.2f ms | %.2f (%.3f of without) | |\n",
                median(through_secret) * 1e3, median(through_secret) / median(plain),
                median(through_secret) / median(through));

    std::printf("\n| callers at once | boards | all greeted and stored | handshake to greeting, median | slowest | resident set per game | PSS per game | target |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    int run = 0;
    for (const auto& [n, kind] : {std::pair{std::size_t{200}, 'B'}, std::pair{std::size_t{200}, 'S'},
                                  std::pair{std::size_t{1000}, 'B'}, std::pair{std::size_t{1000}, 'S'}}) {
        const Burst b = burst(port, activator, root, n, ++run, kind);
        const bool median_ok = n != 200 || b.median < 0.5;
        const bool memory_ok = b.rss_kib <= 1536;
        met = met && b.all_stored && median_ok && memory_ok;
        std::printf("| %zu | %s | %s | %.3f s | %.3f s | %.0f KiB | %.0f KiB | %s%s |\n", b.callers,
                    kind == 'S' ? "with a secret" : "without", b.all_stored ? "yes" : "NO", b.median, b.slowest, b.rss_kib, b.pss_kib,
                    n == 200 ? "median < 0.5 s, " : "", (median_ok && memory_ok && b.all_stored)
                                                           ? "<= 1536 KiB met"
                                                           : "<= 1536 KiB MISSED");
    }

    activator_run.signal_group(SIGTERM);
    activator_run.finish();
    const std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "rlogin_runs: could not remove %s\n", dir.c_str());
    return met ? 0 : 3;
}
