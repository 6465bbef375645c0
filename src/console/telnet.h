// Telnet's rules for a caller's connection that speaks it: the board has
// negotiated already (the server echoes), so the game only has to keep its
// keys apart from the client's commands and send its bytes as telnet
// wants them.  It never answers a negotiation: the options are the
// board's, settled before the game started, and an answer of ours (a DONT
// to the client's WILL, a WONT ECHO) could undo them.  Both directions
// work on byte buffers; the console does the reading and writing.
#pragma once

#include <cstddef>

namespace vantrellis {

inline constexpr unsigned char telnet_iac = 255;

// Input: IAC IAC is the key 255; IAC WILL/WONT/DO/DONT and its option,
// IAC SB ... IAC SE and every other IAC command are no keys; CR followed by
// NUL or LF is one Enter (CR).  A command or a CR pair may be split over
// any number of reads: the state between them is kept here.
class TelnetDecoder {
public:
    // Turns `count` bytes that arrived into the keys they hold, in place
    // at the start of `bytes`; returns how many keys (never more than
    // `count`, possibly none).
    std::size_t decode(unsigned char* bytes, std::size_t count);

private:
    enum class State : unsigned char {
        data,
        after_cr,   // a NUL or LF next is the rest of that Enter
        command,    // after IAC
        option,     // after IAC WILL, WONT, DO or DONT
        sub,        // inside IAC SB ... IAC SE
        sub_iac,    // IAC inside a subnegotiation
    };
    // The byte after an IAC: true when it is the key 255 (IAC IAC).
    bool command(unsigned char b);

    State state_ = State::data;
};

// Output: writes `count` bytes of the caller's stream into `out` as telnet
// sends them: 255 as IAC IAC, a CR not followed by LF as CR NUL (a CR at
// the end of `bytes` too, so a CR LF pair must not be split between two
// calls).  `out` has room for 2 * count bytes; returns how many it holds.
std::size_t telnet_encode(const char* bytes, std::size_t count, char* out);

}  // namespace vantrellis
