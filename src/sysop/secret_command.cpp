/*
 * Draws a board's secret, puts it in the board's directory and takes it away. Both changes first
 * open the directory and check its owner, then keep that descriptor for the work. The secret is
 * drawn before the new file is begun, so failing randomness leaves the old one in place.
 */
#include "sysop/secret_command.h"

#include "files/board_secret.h"
#include "files/file_calls.h"
#include "files/new_file.h"
#include "files/open_fd.h"
#include "files/path_parts.h"
#include "files/refusal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The array ends in a NUL that is no letter, hence the minus 1: 62 letters, which makes fair_below
// 248.
constexpr unsigned letter_count = sizeof letters - 1;
// Random bytes at or above this are passed over, so that each letter is
// as likely as the next.
constexpr unsigned fair_below = 256 - 256 % letter_count;

// The board's directory, refused unless it is the running user's: the
// door server, running as the directory's owner, trusts only a secret file
// of its own.
OpenFd board_directory(const std::string& dir)
{
    OpenFd fd(file_calls().open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!fd)
        throw Refusal{"cannot open the board's directory", dir, errno};
    struct stat st;
    if (file_calls().fstat(fd.get(), &st) != 0)
        throw Refusal{"cannot read the board's directory", dir, errno};
    if (st.st_uid != ::geteuid())
        throw Refusal{"the board's directory belongs to uid " + std::to_string(st.st_uid) +
                          ", the door server's user: run secret as that user (for the packages' "
                          "units: sudo -u games); nothing changed",
                      dir};
    return fd;
}

}  // namespace

std::string new_secret()
{
    std::string secret;
    unsigned char random[64];
    while (secret.size() < secret_letters) {
        const ssize_t n = ::getrandom(random, sizeof random, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Refusal{"no randomness for a secret (getrandom)", "", errno};
        // Each letter stands for four byte values: 247 gives letters[61], '9', while 248 is
        // skipped, as it would give 'A' a fifth chance. The size is checked at each byte because a
        // full draw of 64 usually holds more than the 26 needed.
        for (ssize_t i = 0; i < n && secret.size() < secret_letters; ++i)
            if (random[i] < fair_below)
                secret += letters[random[i] % letter_count];
    }
    return secret;
}

std::string put_board_secret(const std::string& dir)
{
    const OpenFd board = board_directory(dir);
    std::string secret = new_secret();
    NewFile file({board.get(), board_secret_name, join_path(dir, board_secret_name)}, 0600);
    file.write(secret + "\n");
    file.commit(Durable::yes);
    return secret;
}

bool take_board_secret(const std::string& dir)
{
    const OpenFd board = board_directory(dir);
    const std::string shown = join_path(dir, board_secret_name);
    if (file_calls().unlinkat(board.get(), board_secret_name, 0) != 0) {
        if (errno == ENOENT)
            return false;
        throw Refusal{"cannot remove", shown, errno};
    }
    // The name is already gone here; without the flush a power failure could bring the file back.
    // A Refusal now means removed, but perhaps not for good.
    if (file_calls().fsync(board.get()) != 0)
        throw Refusal{"cannot flush the directory after removing", shown, errno};
    return true;
}

}  // namespace vantrellis
