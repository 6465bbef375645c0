// The caller's side of a game on a pseudo-terminal: what arrives on the
// master, the keys typed there, the game's end and the terminal's settings.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>

namespace vantrellis::testing::pty {

// Reads what arrives on `fd` into `screen` until `text` stands in it at or
// after `from`; false after `ms` without it, or when the terminal ends.
bool read_until(int fd, std::string& screen, const std::string& text, int ms,
                std::size_t from = 0);

// Writes all of `keys` to `fd` at once, as a caller's terminal sends them.
void type(int fd, const std::string& keys);

// Waits up to `ms` for `pid` to end, calling `meanwhile` between looks (a
// pause of 2 ms when empty); its wait status, or nothing if it still runs.
std::optional<int> wait_status(pid_t pid, int ms, const std::function<void()>& meanwhile = {});

// The same wait as the number a board sees: the exit status, 128 + the
// signal that ended it, or -1 if it still runs after `ms`.
int wait_exit(pid_t pid, int ms, const std::function<void()>& meanwhile = {});

// The terminal on `fd` has the settings `before` held, every flag and
// control character.
bool settings_as(int fd, const termios& before);

}  // namespace vantrellis::testing::pty
