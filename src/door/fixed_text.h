// Texts held in fixed arrays: the door file's lines and the caller's
// values run up to the first zero byte, or fill the whole array.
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

}  // namespace vantrellis
