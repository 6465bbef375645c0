// Texts held in fixed arrays: the door file's lines and the caller's
// values run up to the first zero byte, or fill the whole array; a text put
// into one is cut to fit, with its zero byte.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vantrellis {

inline std::string_view fixed_text(const char* text, std::size_t capacity)
{
    const void* zero = std::memchr(text, 0, capacity);
    return {text, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : capacity};
}

inline void copy_text(std::string_view text, char* dest, std::size_t capacity)
{
    const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    if (n > 0)
        std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

template <std::size_t N>
void copy_text(std::string_view text, char (&dest)[N])
{
    copy_text(text, dest, N);
}

}  // namespace vantrellis
