/*
 * Turns a board's secret file into one of three verdicts and compares what a caller sent with the
 * secret. A missing file leaves the board open, while a file that fails a check or a read makes it
 * unfit, with the reason. Text that passes comes back as closed, and the rlogin mode hands it to
 * secret_matches().
 */
#include "launch/board_secret.h"

#include "files/board_secret.h"
#include "files/file_calls.h"
#include "files/open_fd.h"
#include "files/refusal.h"
#include "files/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

BoardSecret unfit(std::string why) { return {SecretGate::unfit, {}, std::move(why)}; }

}  // namespace

BoardSecret read_board_secret(int board_fd)
{
    const FileCalls& calls = file_calls();
    // Not following a link, and not waiting on a FIFO put in its place.
    OpenFd file(calls.openat(board_fd, board_secret_name,
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    // Absence alone opens the board: the default BoardSecret has an open gate. Another open
    // failure, such as a link refused by O_NOFOLLOW, must not count as absence.
    if (!file && errno == ENOENT)
        return {};
    if (!file)
        return unfit(std::string("the secret file cannot be opened: ") + std::strerror(errno));
    struct stat st;
    // Examines the opened file, so a rename after the open cannot swap what was checked.
    if (calls.fstat(file.get(), &st) != 0)
        return unfit(std::string("the secret file cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return unfit("the secret file is not a regular file");
    if (st.st_uid != ::geteuid())
        return unfit("the secret file belongs to user " + std::to_string(st.st_uid) +
                     ", not to the door server's user " + std::to_string(::geteuid()));
    if ((st.st_mode & 077) != 0)
        return unfit("others may read or write the secret file (it must be mode 0600)");
    std::string text;
    try {
        // The extra byte leaves room for the final newline: 127 bytes of secret make a 128-byte
        // file.
        read_all(file.get(), text, board_secret_limit + 1, "");
    } catch (const Refusal& r) {
        return unfit("the secret file cannot be read: " + r.message());
    }
    // One newline goes; "abc\r\n" keeps its CR and is refused below.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.empty() || text.size() > board_secret_limit ||
        text.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos)
        return unfit("the secret file holds no secret (one line of 1 to 127 bytes)");
    return {SecretGate::closed, std::move(text), {}};
}

bool secret_matches(std::string_view secret, std::string_view sent)
{
    // Every byte of the secret is looked at whatever the bytes sent; the
    // differences are gathered, not judged, until the end.
    unsigned differ = secret.size() == sent.size() ? 0u : 1u;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const unsigned char s = static_cast<unsigned char>(secret[i]);
        // Bytes missing from a short `sent` count as 0; the length difference already set
        // `differ`.
        const unsigned char t = i < sent.size() ? static_cast<unsigned char>(sent[i]) : 0;
        differ |= static_cast<unsigned>(s ^ t);
    }
    return differ == 0;
}

}  // namespace vantrellis
