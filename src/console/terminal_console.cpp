#include "console/terminal_console.h"

#include "console/echo.h"
#include "console/raw_mode.h"
#include "console/telnet.h"

#include <unistd.h>

namespace vantrellis {
namespace {

bool prepare_caller_terminal()
{
    guard_standard_descriptors();
    install_exit_signals();
    // Another job owns the terminal: its settings are not ours to change.
    if (in_background(STDIN_FILENO))
        return false;
    return enter_raw_mode(STDIN_FILENO);
}

}  // namespace

TerminalConsole::TerminalConsole(bool telnet)
    : raw_(prepare_caller_terminal()),
      telnet_(telnet),
      out_(STDOUT_FILENO, !::isatty(STDOUT_FILENO), telnet),
      keys_(STDIN_FILENO, is_regular_file(STDIN_FILENO), telnet),
      echo_(echo_target())
{
}

// The echo goes out at once.  It has somewhere to go only when keys come
// from the caller's connection (each read may wait, and the output was
// written before it) or when standard output is the terminal itself (not
// buffered); either way what the game wrote before the key is out first.
void TerminalConsole::echo(unsigned char key)
{
    if (echo_.reopen) {
        // Not opened at start: with few descriptors left, the door file
        // and the player file come first.
        echo_.fd = reopen_input_for_writing();
        echo_.reopen = false;
    }
    if (echo_.fd < 0)
        return;
    char drawn[2];
    const std::size_t n = render_echo(key, drawn);
    if (!telnet_) {
        write_all_or_drop(echo_.fd, drawn, n);
        return;
    }
    char sent[2 * sizeof drawn];
    write_all_or_drop(echo_.fd, sent, telnet_encode(drawn, n, sent));
}

int TerminalConsole::getkey()
{
    // Before waiting for the caller, the caller must see what to answer.
    // Keys read ahead from a regular file never wait, so a walk fed from a
    // file still writes whole blocks.
    if (!keys_.ready() && !keys_.reads_ahead())
        out_.flush();
    const int key = keys_.next();
    if (key >= 0)
        echo(static_cast<unsigned char>(key));
    return key;
}

void TerminalConsole::finish()
{
    out_.flush();
    keys_.give_back();
    if (raw_)
        restore_terminal();
}

}  // namespace vantrellis
