/*
 * Turns the raw bytes of an rlogin handshake into a board tag and caller values, with no input or
 * output of its own. While bytes arrive, handshake_part says how many to take and handshake_state
 * whether to go on; split_login and then caller_from_login run once the state is complete. Faults
 * travel as LoginFault values, which fault_text words for the log.
 */
#include "launch/rlogin_login.h"

#include "door/fixed_text.h"

#include <algorithm>

namespace vantrellis {
namespace {

// Plain ASCII ranges, so the locale has no say, and no slash or dot can get into a tag that is
// used as a directory name.
bool is_tag_byte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool plain_tag(std::string_view tag)
{
    return !tag.empty() && tag.size() <= tag_limit && std::all_of(tag.begin(), tag.end(), is_tag_byte);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_word(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal is given no end for `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Synchronet names a caller's terminal DUMB or PETSCII when it is not ANSI;
// every other type a board sends (ansi, xterm, an empty one) takes ANSI.
bool ansi_terminal(std::string_view term)
{
    // Without a slash, find gives npos and the whole text is the type; "/" alone gives an empty
    // type, which counts as ANSI.
    const std::string_view type = term.substr(0, term.find('/'));
    return !same_word(type, "dumb") && !same_word(type, "petscii");
}

}  // namespace

HandshakeState handshake_state(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    if (bytes[0] != '\0')
        return {false, LoginFault::not_rlogin};
    std::size_t pos = 1;
    for (int field = 0; field < 3; ++field) {
        const std::size_t end = bytes.find('\0', pos);
        // An unfinished field is measured too, so 128 bytes with no NUL are a fault at once, while
        // 127 still wait for theirs.
        const std::size_t length = (end == std::string_view::npos ? bytes.size() : end) - pos;
        if (length > login_field_limit)
            return {false, LoginFault::field_too_long};
        if (end == std::string_view::npos)
            return {};
        pos = end + 1;
    }
    return {true, LoginFault::none};
}

std::size_t handshake_part(std::string_view seen, std::string_view more)
{
    // The count includes the leading NUL, so the fourth ends the handshake. With one field already
    // seen (two NULs), "[X]Jo", NUL, "ansi/9600", NUL, "q" is taken up to the last NUL and "q" is
    // left. The result is 0 once four NULs or handshake_limit (385) bytes have been seen.
    std::size_t nuls = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\0'));
    const std::size_t room = handshake_limit - std::min(seen.size(), handshake_limit);
    std::size_t taken = 0;
    while (taken < more.size() && taken < room && nuls < 4)
        nuls += more[taken++] == '\0' ? 1 : 0;
    return taken;
}

RloginLogin split_login(std::string_view bytes)
{
    RloginLogin login;
    std::string* fields[] = {&login.client, &login.server, &login.term};
    // Starts past the leading NUL. Both `end` and `pos` are held to the size, so a missing NUL
    // ends a field at the end of the bytes.
    std::size_t pos = 1;
    for (std::string* field : fields) {
        const std::size_t end = std::min(bytes.find('\0', pos), bytes.size());
        field->assign(bytes.substr(pos, end - pos));
        pos = std::min(end + 1, bytes.size());
    }
    return login;
}

LoginResult caller_from_login(const RloginLogin& login)
{
    // Must come before server[0] is read below.
    if (login.client.empty() || login.server.empty() || login.term.empty())
        return {std::nullopt, LoginFault::empty_field};
    const std::string_view server(login.server);
    if (server[0] != '[')
        return {std::nullopt, LoginFault::no_tag};
    const std::size_t close = server.find(']');
    if (close == std::string_view::npos || !plain_tag(server.substr(1, close - 1)))
        return {std::nullopt, LoginFault::bad_tag};
    std::string_view name = server.substr(close + 1);
    // A name that begins with CR or LF is cut to nothing and refused as no_name.
    name = name.substr(0, name.find_first_of(std::string_view("\r\n", 2)));
    if (name.empty())
        return {std::nullopt, LoginFault::no_name};

    RloginCaller caller;
    caller.tag = server.substr(1, close - 1);
    // The login carries one usable name, so it fills both name fields; the client field only has
    // to be non-empty.
    copy_text(name, caller.values.name);
    copy_text(name, caller.values.realname);
    caller.values.okansi = ansi_terminal(login.term) ? 1 : 0;
    const std::size_t slash = login.term.find('/');
    // "ansi/38400" gives "38400"; with no slash the field keeps its default.
    if (slash != std::string::npos)
        copy_text(std::string_view(login.term).substr(slash + 1), caller.values.curspeed);
    caller.values.incom = 1;
    return {std::move(caller), LoginFault::none};
}

// The numbers in these texts are written out by hand and must follow login_field_limit and
// tag_limit. `none` gives an empty text.
const char* fault_text(LoginFault fault)
{
    switch (fault) {
    case LoginFault::none:
        break;
    case LoginFault::not_rlogin:
        return "not an rlogin handshake (its first byte is not NUL)";
    case LoginFault::field_too_long:
        return "a handshake field longer than 127 bytes";
    case LoginFault::empty_field:
        return "an empty handshake field";
    case LoginFault::no_tag:
        return "no [TAG] before the caller's name in the server-user field";
    case LoginFault::bad_tag:
        return "the board's tag is not a plain word of 1 to 16 letters and digits";
    case LoginFault::no_name:
        return "no caller name after the board's tag";
    }
    return "";
}

}  // namespace vantrellis
