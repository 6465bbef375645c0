// The shipped fail2ban filter against the door server's own log lines, in
// the forms fail2ban reads them (the journal, syslog under inetd): each
// failed try counted against the caller's address, nothing else.
#include "support/process.h"
#include "support/rlogin_caller.h"
#include "support/skip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {
namespace {

// The log of one connection that sends `bytes` (and hangs up at once
// when `hang_up`) to a door server over `root`.
std::string log_of(const std::string& root, const std::string& bytes, bool hang_up = false)
{
    InetdLauncher door({"--rlogin", root, "1"});
    if (!bytes.empty())
        door.caller().send(bytes);
    if (hang_up)
        door.caller().hang_up();
    else
        door.caller().read_to_end(5000);
    door.caller().hang_up();
    door.end_status(5000);
    return door.log();
}

std::set<std::string> lines_of(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

TEST(RloginFail2ban, TheFilterCountsEachFailedTryAgainstItsAddressAndNothingElse)
{
    if (::access("/usr/bin/fail2ban-regex", X_OK) != 0)
        SKIP_FOR_LACK("no fail2ban-regex (Debian's fail2ban package; scripts/ensure-tools test installs it)");
    TempDir root;
    for (const char* board : {"BRD", "SEC", "LSE", "BAD"})
        ::mkdir((root / board).c_str(), 0755);
    write_file(root / "SEC/rlogin-secret", "Xk3pQ9wLm2ZcV7rTb5NdY8sHeA\n");
    ::chmod((root / "SEC/rlogin-secret").c_str(), 0600);
    write_file(root / "LSE/rlogin-secret", "Xk3pQ9wLm2ZcV7rTb5NdY8sHeA\n");
    ::chmod((root / "LSE/rlogin-secret").c_str(), 0644);
    write_file(root / "BAD/node1", "a file where a node directory goes");

    // A name that reads like another address's failed try.
    const std::string forged = "Zed: rlogin from 203.0.113.9 port 1: a wrong secret for the board [BRD]";
    const std::vector<std::string> failed{
        log_of(root.path(), rlogin_handshake("zed", "[SEC]Zed")),
        log_of(root.path(), rlogin_handshake("Xk3pQ9wLm2ZcV7rTb5NdY8sHe", "[SEC]Zed")),
        log_of(root.path(), rlogin_handshake("zed", "[XYZ]Zed")),
        log_of(root.path(), rlogin_handshake("zed", "[../x]Zed")),
        log_of(root.path(), rlogin_handshake("zed", forged)),
        log_of(root.path(), rlogin_handshake("", "[BRD]Zed")),
        log_of(root.path(), rlogin_handshake("zed", "[BRD]")),
        log_of(root.path(), std::string(1, '\0') + std::string(128, 'c')),
        log_of(root.path(), "\xff\xfb\x18\xff\xfb\x1f"),
    };
    const std::vector<std::string> not_failed{
        log_of(root.path(), ""),                                          // silent: a bad line
        log_of(root.path(), std::string("\0zed\0[BRD]Ze", 12), true),     // hung up
        log_of(root.path(), rlogin_handshake("zed", "[LSE]Zed")),         // the server's own file
        log_of(root.path(), rlogin_handshake("zed", "[BAD]Zed")),         // the server's own fault
        log_of(root.path(), rlogin_handshake("Xk3pQ9wLm2ZcV7rTb5NdY8sHeA", "[SEC]Zed") + "n"),
        log_of(root.path(), rlogin_handshake("zed", "[BRD]Zed") + "n"),  // greeted callers
    };

    // As fail2ban's systemd backend and journalctl show a line (the
    // program's name and pid before the program's own line), and as
    // syslog writes what the door server sends it under inetd.
    std::string log_file;
    std::set<std::string> expected;
    int second = 0;
    const auto add = [&](const std::string& text, bool fails) {
        for (const std::string& line : lines_of(text)) {
            ASSERT_TRUE(line.starts_with("vantrellis-door: ")) << line;
            for (const std::string& form : {line, line.substr(17)}) {
                char stamp[96];
                std::snprintf(stamp, sizeof stamp, "Jan  4 11:%02d:%02d doors vantrellis-door[%d]: ",
                              second / 60, second % 60, 1000 + second);
                ++second;
                log_file += stamp + form + "\n";
                if (fails)
                    expected.insert(stamp + form);
            }
        }
    };
    for (const std::string& log : failed) {
        EXPECT_EQ(lines_of(log).size(), 1u) << log;
        add(log, true);
    }
    for (const std::string& log : not_failed)
        add(log, false);
    EXPECT_EQ(expected.size(), 2 * failed.size());

    TempDir config;
    ::mkdir((config / "filter.d").c_str(), 0755);
    write_file(config / "filter.d/common.conf", read_file("/etc/fail2ban/filter.d/common.conf"));
    write_file(config / "filter.d/vantrellis-rlogin.conf",
               read_file(std::string(VANTRELLIS_SOURCE_DIR) + "/share/fail2ban/vantrellis-rlogin.filter.conf"));
    write_file(config / "door.log", log_file);
    const auto regex = [&](const char* out) {
        Command c;
        c.program = "/usr/bin/fail2ban-regex";
        c.args = {"-o", out, "--config=" + config.path(), config / "door.log", "vantrellis-rlogin"};
        const Finished r = run(c);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(lines_of(regex("msg")), expected) << log_file;
    EXPECT_EQ(lines_of(regex("ip")), (std::set<std::string>{"127.0.0.1"}));
}

}  // namespace
}  // namespace vantrellis::testing
