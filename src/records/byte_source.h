// Where a reader of the player file gets its bytes: the file itself, read
// by the game or by the sysop's tool, or memory in tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vantrellis {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes from `offset` on into `out`: how many came, 0 at
    // the end, -1 when the read failed (errno says why).
    virtual std::ptrdiff_t read_at(unsigned char* out, std::size_t count, std::uint64_t offset) = 0;
    // The source as a reader that cannot go on past a failed read names
    // it (the sysop's tool: the file's path).
    virtual std::string shown() const { return {}; }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::ptrdiff_t read_at(unsigned char* out, std::size_t count, std::uint64_t offset) override
    {
        if (offset >= bytes_.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(count, bytes_.size() - offset);
        std::memcpy(out, bytes_.data() + offset, n);
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view bytes_;
};

}  // namespace vantrellis
