// The caller's side of a game on a pseudo-terminal: the terminal itself,
// what arrives on the master, the keys typed there and the terminal's
// settings.
#pragma once

#include <cstddef>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>

namespace vantrellis::testing::pty {

// Reads what arrives on `fd` into `screen` until `text` stands in it at or
// after `from`; false after `ms` without it, or when the terminal ends.
bool read_until(int fd, std::string& screen, const std::string& text, int ms,
                std::size_t from = 0);

// Writes all of `keys` to `fd` at once, as a caller's terminal sends them.
void type(int fd, const std::string& keys);

// The terminal on `fd` has the settings `before` held, every flag and
// control character.
bool settings_as(int fd, const termios& before);

// A fresh pseudo-terminal of `size` (0 x 0 unless given), both ends ours
// and closed on exec: a child gets the slave only as the runner hands it
// over.
class Terminal {
public:
    explicit Terminal(winsize size = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int master() const { return master_; }
    int slave() const { return slave_; }
    // The caller's side hangs up.
    void close_master();
    // Only the child holds the terminal from here on.
    void close_slave();

private:
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace vantrellis::testing::pty
