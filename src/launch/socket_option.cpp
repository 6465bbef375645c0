/*
 * Turns a descriptor number on the command line into the game's standard input and output.
 * take_socket_option parses the number, has check_connected_stream probe it, and only then removes
 * the two arguments, so a Refusal leaves argc and argv as they were. The CallerSocket it returns
 * is what hand_over copies onto descriptors 0 and 1.
 */
#include "launch/socket_option.h"

#include "files/refusal.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// Digits only, nine at most: no sign, no space, no number a descriptor
// could not have.
int descriptor_number(const std::string& option, const char* text)
{
    const std::string_view digits(text);
    // Nine digits reach at most 999999999, which a 32-bit int holds, so the sum below cannot
    // overflow.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        throw Refusal{"not a descriptor number after " + option, text};
    int n = 0;
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

// The socket option `name` of `fd` could be read and is `value`.
bool socket_option_is(int fd, int name, int value)
{
    int got = 0;
    socklen_t size = sizeof got;
    // An option that cannot be read counts as a mismatch, so the descriptor is refused then too.
    return ::getsockopt(fd, SOL_SOCKET, name, &got, &size) == 0 && got == value;
}

}  // namespace

void check_connected_stream(int fd, const std::string& named)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw Refusal{named + ": no open descriptor", "", errno};
    if (!S_ISSOCK(st.st_mode))
        throw Refusal{named + ": not a socket", ""};
    if (!socket_option_is(fd, SO_TYPE, SOCK_STREAM))
        throw Refusal{named + ": not a stream socket", ""};
    if (!socket_option_is(fd, SO_ACCEPTCONN, 0))
        throw Refusal{named + ": a listening socket, not a caller's connection", ""};
    // The address is not used; that getpeername succeeds shows there is a peer.
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        throw Refusal{named + ": not connected", "", errno};
}

std::optional<CallerSocket> take_socket_option(int& argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    const std::string option = argv[1];
    if (option != "--socket" && option != "--raw-socket")
        return std::nullopt;
    if (argc < 3)
        throw Refusal{"no descriptor number after " + option, ""};
    const CallerSocket socket{descriptor_number(option, argv[2]), option == "--socket"};
    check_connected_stream(socket.fd, option + " " + argv[2]);
    // Running to argc inclusive brings the closing null pointer along: with "door --socket 7 x",
    // argc 4, x lands in argv[1], the null in argv[2], and argc becomes 2.
    for (int i = 3; i <= argc; ++i)
        argv[i - 2] = argv[i];
    argc -= 2;
    return socket;
}

void hand_over(const CallerSocket& socket)
{
    for (int to : {STDIN_FILENO, STDOUT_FILENO})
        if (::dup2(socket.fd, to) < 0)
            throw Refusal{"cannot hand the caller's socket to the game", "", errno};
    // A number from 0 to 2 is itself a standard stream and has to stay open.
    if (socket.fd > STDERR_FILENO)
        ::close(socket.fd);
}

}  // namespace vantrellis
