// Any bytes from a telnet client: the keys do not depend on how the reads
// cut them (the first byte picks the cuts), never outnumber the bytes, and
// no read goes out of bounds (the sanitizers watch).  Any bytes the game
// sends: decoded again they are themselves, with the LF of each CR LF gone
// (the client's Enter rule), and a client reads them back unchanged.
#include "console/telnet.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string decoded(const std::uint8_t* data, std::size_t size, unsigned cut_every)
{
    vantrellis::TelnetDecoder d;
    std::string keys;
    std::vector<unsigned char> read;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min<std::size_t>(cut_every, size - at);
        read.assign(data + at, data + at + n);
        const std::size_t k = d.decode(read.data(), n);
        if (k > n)
            std::abort();
        keys.append(reinterpret_cast<const char*>(read.data()), k);
        at += n;
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned cut = 1 + data[0] % 7;
    ++data;
    --size;
    const std::string whole = decoded(data, size, static_cast<unsigned>(size) + 1);
    if (whole.size() > size || decoded(data, size, cut) != whole || decoded(data, size, 1) != whole)
        std::abort();

    const std::string stream(reinterpret_cast<const char*>(data), size);
    std::string sent(2 * size, '\0');
    sent.resize(vantrellis::telnet_encode(stream.data(), size, sent.data()));
    std::string expected;
    for (std::size_t i = 0; i < size; ++i)
        if (!(stream[i] == '\n' && i > 0 && stream[i - 1] == '\r'))
            expected += stream[i];
    if (decoded(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size(), cut) != expected)
        std::abort();
    std::string shown;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        shown += sent[i];
        if (sent[i] == '\xff' || (sent[i] == '\r' && i + 1 < sent.size() && sent[i + 1] == '\0'))
            ++i;
    }
    if (shown != stream)
        std::abort();
    return 0;
}
