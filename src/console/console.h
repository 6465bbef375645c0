// The four operations every part of the game talks to the caller through.
// Concrete consoles supply raw output and key input; the text operations
// on top are shared so that a test console sees exactly what a terminal
// would be sent (before newline translation).
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrellis {

// getkey() result when the caller has gone: end of input or a read error.
inline constexpr int key_hangup = -1;

class Console {
public:
    virtual ~Console() = default;

    // Writes bytes to the caller's output stream, unchanged (newline
    // translation is the stream's business).
    virtual void put(const char* bytes, std::size_t count) = 0;

    // Waits for one key, echoes it, returns 0..255, or key_hangup.
    virtual int getkey() = 0;

    // Writes out what is still held and leaves the terminal as found.
    // Called once, on the way out.
    virtual void finish() {}

    void showtext(std::string_view text) { put(text.data(), text.size()); }
    // `text` holds one "%s"; the name's bytes go there unchanged.
    void showtext(std::string_view text, std::string_view name);
    void showline(std::string_view text);
    void clearscreen();
};

}  // namespace vantrellis
