#include "launch/rlogin_mode.h"

#include "files/connection_end.h"
#include "files/file_calls.h"
#include "drops/chain_writer.h"
#include "files/path_parts.h"
#include "files/refusal.h"
#include "files/retry.h"
#include "launch/board_secret.h"
#include "launch/game_start.h"
#include "launch/node_files.h"
#include "launch/rlogin_login.h"
#include "launch/run_dir.h"
#include "launch/socket_option.h"
#include "records/same_file.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace vantrellis {
namespace {

constexpr int connection = STDIN_FILENO;

// Node directories per board, "node1" up: more than any board's callers at
// once (the socket unit's MaxConnections= is far lower).
constexpr int node_limit = 4096;

// What the caller is told, fixed texts: nothing the remote side sent is
// sent back.
const char* const told_login = "Your board's rlogin login is not one this door server takes.";
const char* const told_board = "This door server does not serve your board.";
const char* const told_slow = "No rlogin login arrived in time.";
const char* const told_down = "The door server cannot start the game just now.";

// The log is standard error (the journal under systemd), unless standard
// error is the caller's connection itself, as inetd gives it: then syslog.
class Log {
public:
    Log()
    {
        struct stat err;
        struct stat in;
        to_syslog_ = ::fstat(STDERR_FILENO, &err) == 0 && ::fstat(connection, &in) == 0 &&
                     same_file(err, in);
        if (to_syslog_) {
            ::openlog("vantrellis-door", LOG_PID, LOG_DAEMON);
            // The game's standard error must not reach the caller either.
            const int null = file_calls().open("/dev/null", O_WRONLY | O_CLOEXEC, 0);
            if (null >= 0) {
                ::dup2(null, STDERR_FILENO);
                file_calls().close(null);
            }
        }
    }
    void line(const std::string& text) const
    {
        if (to_syslog_)
            ::syslog(LOG_NOTICE, "%s", text.c_str());
        else
            std::fprintf(stderr, "vantrellis-door: %s\n", text.c_str());
    }

private:
    bool to_syslog_ = false;
};

std::string peer_of(int fd)
{
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        if (peer.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&peer);
            ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
            port = ntohs(a->sin_port);
        } else if (peer.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&peer);
            ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
            port = ntohs(a->sin6_port);
        } else {
            return "a local socket";
        }
    }
    return std::string(host) + " port " + std::to_string(port);
}

// One line in the log, a short message to the caller (after the NUL that
// puts an rlogin client into data mode, so every client shows it), the
// connection closed.
[[noreturn]] void turn_away(const Log& log, const std::string& why, const char* told)
{
    log.line(why);
    if (told) {
        const std::string text = std::string(1, '\0') + "\r\n" + told + "\r\n";
        ::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
    }
    end_connection(connection);
    ::_exit(1);
}

enum class ReadEnd { complete, hung_up, too_slow, fault };

struct HandshakeRead {
    ReadEnd end = ReadEnd::complete;
    LoginFault fault = LoginFault::none;
    std::string bytes;
};

// The handshake, however the board's writes cut it, and not one byte
// more: each read takes only what peeking shows to be the handshake's, so
// keys sent right after it stay in the socket for the game.
HandshakeRead read_handshake(int fd, int seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point by = Clock::now() + std::chrono::seconds(seconds);
    HandshakeRead got;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        const int ready =
            left <= 0 ? 0 : retry_on_eintr([&] { return ::poll(&p, 1, static_cast<int>(left)); });
        if (ready <= 0) {
            got.end = ReadEnd::too_slow;
            return got;
        }
        char seen[handshake_limit];
        const ssize_t n = ::recv(fd, seen, sizeof seen, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            got.end = ReadEnd::hung_up;
            return got;
        }
        const std::size_t part =
            handshake_part(got.bytes, std::string_view(seen, static_cast<std::size_t>(n)));
        const ssize_t taken = part == 0 ? 0 : ::recv(fd, seen, part, MSG_DONTWAIT);
        if (taken > 0)
            got.bytes.append(seen, static_cast<std::size_t>(taken));
        const HandshakeState state = handshake_state(got.bytes);
        if (state.fault != LoginFault::none || part == 0) {
            got.end = ReadEnd::fault;
            got.fault = state.fault == LoginFault::none ? LoginFault::field_too_long : state.fault;
            return got;
        }
        if (state.complete)
            return got;
    }
}

// The first node directory of the board no other caller holds, made when
// missing, locked for as long as the game runs (the lock goes with the
// game's exit).
struct Node {
    OpenFd fd;
    std::string shown;
};

Node take_node(int board_fd, const std::string& board_shown)
{
    const FileCalls& calls = file_calls();
    for (int n = 1; n <= node_limit; ++n) {
        const std::string name = "node" + std::to_string(n);
        const std::string shown = join_path(board_shown, name);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        OpenFd node(calls.openat(board_fd, name.c_str(), flags, 0));
        if (!node && errno == ENOENT) {
            if (calls.mkdirat(board_fd, name.c_str(), 0755) != 0 && errno != EEXIST)
                throw Refusal{"cannot make the node directory", shown, errno};
            node = OpenFd(calls.openat(board_fd, name.c_str(), flags, 0));
        }
        if (!node)
            throw Refusal{"cannot open the node directory", shown, errno};
        if (calls.flock(node.get(), LOCK_EX | LOCK_NB) == 0)
            return {std::move(node), shown};
        if (errno != EWOULDBLOCK)
            throw Refusal{"cannot lock the node directory", shown, errno};
    }
    throw Refusal{"every node directory is in use", board_shown};
}

int handshake_seconds(const char* text)
{
    const std::string_view digits(text);
    int n = 0;
    if (digits.empty() || digits.size() > 2 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (n = std::atoi(text)) < 1 || n > handshake_seconds_limit)
        throw Refusal{"not a number of seconds from 1 to 60", text};
    return n;
}

}  // namespace

std::optional<RloginArgs> take_rlogin_args(int argc, char** argv)
{
    if (argc < 2 || std::string_view(argv[1]) != "--rlogin")
        return std::nullopt;
    if (argc < 3 || argc > 4 || argv[2][0] == '\0')
        throw Refusal{"usage: vantrellis-door --rlogin DATA_ROOT [SECONDS]"};
    RloginArgs args{argv[2]};
    if (argc == 4)
        args.seconds = handshake_seconds(argv[3]);
    return args;
}

void serve_rlogin(const RloginArgs& args)
{
    const GameStart start;
    const Log log;
    try {
        check_connected_stream(connection, "standard input");
    } catch (const Refusal& r) {
        log.line("--rlogin: " + r.message());
        ::_exit(1);
    }
    const std::string from = "rlogin from " + peer_of(connection) + ": ";

    const HandshakeRead read = read_handshake(connection, args.seconds);
    if (read.end == ReadEnd::hung_up)
        turn_away(log, from + "the caller hung up during the handshake", nullptr);
    if (read.end == ReadEnd::too_slow)
        turn_away(log, from + "no whole handshake within " + std::to_string(args.seconds) + " s",
                  told_slow);
    if (read.end == ReadEnd::fault)
        turn_away(log, from + fault_text(read.fault), told_login);
    const RloginLogin login = split_login(read.bytes);
    const LoginResult result = caller_from_login(login);
    if (!result.caller)
        turn_away(log, Refusal{from + fault_text(result.fault), login.server}.message(),
                  told_login);
    const RloginCaller& caller = *result.caller;

    const std::string board_shown = join_path(args.root, caller.tag);
    std::string game;
    try {
        game = GameStart::game_beside_launcher();
        const OpenFd root = open_directory(args.root, DirUse::look_up);
        const OpenFd board(
            file_calls().openat(root.get(), caller.tag.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
        if (!board)
            turn_away(log,
                      Refusal{from + "a board not admitted here", "[" + caller.tag + "]", errno}
                          .message(),
                      told_board);
        // A board with a secret: a caller without it is told what an
        // unadmitted tag is told, so no one learns that the board is served.
        const BoardSecret secret = read_board_secret(board.get());
        const std::string named = "[" + caller.tag + "]";
        if (secret.gate == SecretGate::unfit)
            turn_away(log, from + "board " + named + " refused whole: " + secret.why, told_board);
        if (secret.gate == SecretGate::closed && !secret_matches(secret.secret, login.client))
            turn_away(log, from + "a wrong secret for the board " + named, told_board);
        const std::string data = resolved(board_shown);
        const Node node = take_node(board.get(), board_shown);
        const OpenFd run_dir = prepare_run_dir(node.fd.get(), join_path(node.shown, run_dir_name),
                                               data, chain_text(caller.values));
        if (file_calls().fchdir(run_dir.get()) != 0)
            throw Refusal{"cannot enter the run directory", board_shown, errno};
        // The node's lock is the game's to hold: the descriptor stays open
        // through the exec and closes with the game.
        file_calls().fcntl(node.fd.get(), F_SETFD, 0);
        const char answer = '\0';
        if (::send(connection, &answer, 1, MSG_NOSIGNAL) != 1)
            turn_away(log, from + "the caller hung up before the game started", nullptr);
        start.exec(game, "--own-connection");
    } catch (const Refusal& r) {
        turn_away(log, from + "board " + caller.tag + ": " + r.message(), told_down);
    }
}

}  // namespace vantrellis
