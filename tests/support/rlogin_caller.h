// Test helper: a calling board's side of an rlogin connection to the door
// server on loopback TCP, and the door server's end as the launcher gets
// it from inetd: the connection as standard input and output.
#pragma once

#include "support/process.h"
#include "support/temp_dir.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrellis::testing {

// The handshake bytes: NUL, then each field and its NUL.
std::string rlogin_handshake(const std::string& client, const std::string& server,
                             const std::string& term = "ansi/38400");

// The calling board's end of one connection.
class RloginCaller {
public:
    explicit RloginCaller(int fd) : fd_(fd) {}
    ~RloginCaller();
    RloginCaller(const RloginCaller&) = delete;
    RloginCaller& operator=(const RloginCaller&) = delete;

    // Connects to 127.0.0.1:`port`, trying for up to `ms` (a server still
    // starting); throws when it cannot.
    static int connect_to(int port, int ms = 5000);

    void send(const std::string& bytes);
    // Reads until `text` has arrived; false after `ms` or at the end.
    bool read_until(const std::string& text, int ms = 10000);
    // Reads to the connection's end; false after `ms`.  reset() says
    // whether the door's end has reset the connection so far, however that
    // showed: a read or a send that failed for it (a send then gives up),
    // or the socket's pending error once the end of file was read.
    bool read_to_end(int ms = 10000);
    bool reset();
    void hang_up();

    std::string received;

private:
    int fd_ = -1;
    bool reset_ = false;
};

// The launcher started as inetd starts a service: standard input and
// output the accepted end of a loopback TCP connection, standard error a
// log file (or the connection too, as inetd gives it).
class InetdLauncher {
public:
    InetdLauncher(const std::vector<std::string>& args, bool err_is_connection = false);
    InetdLauncher(const InetdLauncher&) = delete;
    InetdLauncher& operator=(const InetdLauncher&) = delete;

    RloginCaller& caller() { return *caller_; }
    pid_t pid() const;
    // The exit status, or -1 while it runs after `ms`.
    int end_status(int ms);
    std::string log() const { return read_file(io_ / "log"); }

private:
    TempDir io_;
    std::optional<RloginCaller> caller_;
    std::optional<Process> launcher_;  // killed first, while the caller's end is still there
};

// A free loopback TCP port, for a server about to listen on it.
int free_port();

}  // namespace vantrellis::testing
