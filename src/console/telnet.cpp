/*
 * Decodes telnet input one byte at a time through a state machine, and encodes output without
 * keeping any state. decode compacts the keys to the front of the buffer it reads, while state_
 * carries an unfinished command into the next call, so one decoder must see a connection's bytes
 * in order.
 */
#include "console/telnet.h"

namespace vantrellis {
namespace {

constexpr unsigned char se = 240;
constexpr unsigned char sb = 250;
constexpr unsigned char will = 251;
constexpr unsigned char dont = 254;

}  // namespace

bool TelnetDecoder::command(unsigned char b)
{
    if (b == telnet_iac) {
        state_ = State::data;
        return true;
    }
    if (b >= will && b <= dont)
        state_ = State::option;
    else if (b == sb)
        state_ = State::sub;
    else
        state_ = State::data;  // a two-byte command (NOP, GA, AYT, a stray SE, ...)
    return false;
}

std::size_t TelnetDecoder::decode(unsigned char* bytes, std::size_t count)
{
    // Each byte yields at most one key, so keys never passes i and no unread byte is overwritten.
    std::size_t keys = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        switch (state_) {
        case State::after_cr:
            state_ = State::data;
            if (b == 0 || b == '\n')
                break;
            // Any other byte after a CR is a key of its own: 13 65 gives two keys, and 13 0 65 the
            // same two.
            [[fallthrough]];
        case State::data:
            if (b == telnet_iac) {
                state_ = State::command;
                break;
            }
            // The CR is handed on at once, so Enter does not wait for the byte after it.
            if (b == '\r')
                state_ = State::after_cr;
            bytes[keys++] = b;
            break;
        case State::command:
            if (command(b))
                bytes[keys++] = telnet_iac;
            break;
        case State::option:
            state_ = State::data;
            break;
        case State::sub:
            if (b == telnet_iac)
                state_ = State::sub_iac;
            break;
        case State::sub_iac:
            if (b == se)
                state_ = State::data;
            else if (b == telnet_iac)
                state_ = State::sub;  // a 255 among the subnegotiation's bytes
            else
                command(b);  // a client that broke off its subnegotiation: no key is lost to it
            break;
        }
    }
    return keys;
}

std::size_t telnet_encode(const char* bytes, std::size_t count, char* out)
{
    // For example, 255 13 65 becomes 255 255 13 0 65.
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        out[used++] = c;
        if (static_cast<unsigned char>(c) == telnet_iac)
            out[used++] = c;
        else if (c == '\r' && (i + 1 == count || bytes[i + 1] != '\n'))
            out[used++] = '\0';
    }
    return used;
}

}  // namespace vantrellis
