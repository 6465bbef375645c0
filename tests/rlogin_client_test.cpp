// The boards' side of the door server: the shipped client script, its
// settings file beside it and the secret read from a file, against the
// door server as systemd starts it.
#include "support/player_records.h"
#include "support/process.h"
#include "support/rlogin_caller.h"
#include "support/skip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {
namespace {

TEST(RloginClient, TheScriptSendsTheSecretFromItsFileAndNoCommandLineHoldsIt)
{
    if (::access("/usr/bin/systemd-socket-activate", X_OK) != 0)
        SKIP_FOR_LACK("no systemd-socket-activate (Debian's systemd package; scripts/ensure-tools test installs it)");
    TempDir server;
    ::mkdir((server / "BRD").c_str(), 0755);
    ::mkdir((server / "OPN").c_str(), 0755);
    Command tool;
    tool.program = VANTRELLIS_PLAYERS_BINARY;
    tool.args = {"-d", server / "BRD", "secret"};
    const Finished made = run(tool);
    ASSERT_EQ(made.status, 0) << made.err;
    // Drops the newline that ends the tool's output, so the later searches look for the bare
    // secret and not for the secret plus a line end.
    const std::string secret = made.out.substr(0, made.out.size() - 1);

    const int port = free_port();
    Command activator;
    activator.program = "/usr/bin/systemd-socket-activate";
    activator.args = {"--accept", "--inetd", "-l", "127.0.0.1:" + std::to_string(port),
                      VANTRELLIS_LAUNCHER, "--rlogin", server.path()};
    // The session of its own gives the activator a process group, which the signal at the end of
    // the test reaches as a whole.
    activator.own_session = true;
    activator.err_path = server / "log";
    Process door(activator);
    RloginCaller probe(RloginCaller::connect_to(port));  // listening now
    probe.hang_up();

    // The board's door directory: the script, its settings, the secret the
    // server's sysop handed over, and a perl that notes its arguments.
    TempDir board;
    write_file(board / "vantrellis-rlogin-client",
               read_file(std::string(VANTRELLIS_SOURCE_DIR) + "/share/vantrellis-rlogin-client"));
    ::chmod((board / "vantrellis-rlogin-client").c_str(), 0755);
    write_file(board / "secret", secret + "\n");
    ::chmod((board / "secret").c_str(), 0600);
    ::mkdir((board / "bin").c_str(), 0755);
    // This perl comes first in PATH, appends its own path and each argument on a line of its own,
    // then runs the real one by absolute path, so it can't call itself.
    write_file(board / "bin/perl", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >>\"" + board / "args" +
                                       "\"\nexec /usr/bin/perl \"$@\"\n");
    ::chmod((board / "bin/perl").c_str(), 0755);
    write_file(board / "chain.txt", "1\nZed Kappa\nZed\n");
    // Each call overwrites the settings, so nothing carries over from the call before, while the
    // args file keeps growing across all three.
    const auto call = [&](const std::string& settings) {
        write_file(board / "vantrellis-rlogin-client.settings", settings);
        Command c;
        c.program = board / "vantrellis-rlogin-client";
        c.args = {board / "chain.txt"};
        c.input = "n";
        c.input_kind = Input::pipe;
        c.env_added = {"PATH=" + board / "bin" + ":/usr/bin:/bin", "TERM=ansi"};
        return run(c);
    };
    const std::string where = "host=127.0.0.1\nport=" + std::to_string(port) + "\n";

    const Finished in = call(where + "tag=BRD\nsecret_file=" + board / "secret" + "\n");
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_NE(in.out.find("Too bad. C-ya!\r\n"), std::string::npos) << in.out << read_file(server / "log");
    // An empty output fails here too, as index 0 of an empty string reads as NUL.
    EXPECT_NE(in.out[0], '\0') << "the server's NUL reached the caller";
    // Without secret_file the script has no secret to send, and BRD has one, so the server must
    // refuse.
    const Finished wrong = call(where + "tag=BRD\n");
    EXPECT_NE(wrong.out.find("This door server does not serve your board."), std::string::npos) << wrong.out;
    // A board without a secret on the same server, the settings' last
    // line for a setting counting.
    const Finished open = call(where + "tag=BRD\ntag=OPN\n");
    EXPECT_NE(open.out.find("Too bad. C-ya!\r\n"), std::string::npos) << open.out;

    const std::string args = read_file(board / "args");
    // Shows that the recording perl really ran; without this, an empty args file would pass the
    // search for the secret below.
    EXPECT_NE(args.find("[BRD]Zed Kappa\nansi/"), std::string::npos) << args;
    EXPECT_EQ(args.find(secret), std::string::npos) << "the secret on a command line: " << args;
    EXPECT_EQ(read_file(server / "log").find(secret), std::string::npos);
    door.signal_group(SIGKILL);
}

TEST(RloginClient, WithoutItsSettingsFileTheScriptSaysWhatItNeeds)
{
    TempDir board;
    write_file(board / "vantrellis-rlogin-client",
               read_file(std::string(VANTRELLIS_SOURCE_DIR) + "/share/vantrellis-rlogin-client"));
    ::chmod((board / "vantrellis-rlogin-client").c_str(), 0755);
    Command c;
    c.program = board / "vantrellis-rlogin-client";
    // No chain.txt is written here, so the exact message below also shows that the settings are
    // what the script complains about first.
    c.args = {board / "chain.txt"};
    const Finished r = run(c);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantrellis-rlogin-client: cannot read " + board.path() +
                         "/vantrellis-rlogin-client.settings (host=, port=, tag=, secret_file=, magicka=)\n");
}

}  // namespace
}  // namespace vantrellis::testing
