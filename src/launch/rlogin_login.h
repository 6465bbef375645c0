// The rlogin handshake a calling board sends (RFC 1282): a NUL, then
// client-user, server-user and terminal/speed, each ended by a NUL.  The
// caller's board and name come from the server-user field, "[TAG]Name",
// the form every board that sends callers to a door server can give.
#pragma once

#include "door/caller_values.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrellis {

// Each field at most this many bytes before its NUL (a Synchronet board
// sends at most 127), so the whole handshake is at most handshake_limit.
inline constexpr std::size_t login_field_limit = 127;
inline constexpr std::size_t handshake_limit = 1 + 3 * (login_field_limit + 1);
// A board tag: letters and digits only, at most this many.
inline constexpr std::size_t tag_limit = 16;

struct RloginLogin {
    std::string client;  // client-user: the board's own name for the caller
    std::string server;  // server-user: "[TAG]Name"
    std::string term;    // "ansi/38400", "ANSI", "/" ...
};

// Why a handshake is turned away: what the log says, and which short
// message the caller gets.
enum class LoginFault { none, not_rlogin, field_too_long, empty_field, no_tag, bad_tag, no_name };

// How far `bytes`, the start of a handshake, has come: `complete` once all
// four NULs are in, else a fault as soon as the bytes show one (a first
// byte that is not NUL, a field past its limit), else still to come.
struct HandshakeState {
    bool complete = false;
    LoginFault fault = LoginFault::none;
};
HandshakeState handshake_state(std::string_view bytes);

// How many of `more` (bytes that follow `seen`) still belong to the
// handshake: up to and including its last NUL.  What comes after is the
// caller's first keys and stays for the game.
std::size_t handshake_part(std::string_view seen, std::string_view more);

// The three fields of a complete handshake.
RloginLogin split_login(std::string_view bytes);

struct RloginCaller {
    std::string tag;      // the board's directory name under the data root
    CallerValues values;  // for the caller's chain.txt
};

// The board's tag and the caller's values from a complete login, or the
// fault.  The name is taken as a drop file's name is: bytes unchanged, cut
// at a CR or LF and to the 80 the game keeps.
struct LoginResult {
    std::optional<RloginCaller> caller;
    LoginFault fault = LoginFault::none;
};
LoginResult caller_from_login(const RloginLogin& login);

// One line for the log, naming the fault.
const char* fault_text(LoginFault fault);

}  // namespace vantrellis
