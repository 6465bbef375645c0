#include "console/console.h"

#include <cstring>

namespace vantrellis {

void Console::showtext(std::string_view text, std::string_view name)
{
    const auto at = text.find("%s");
    if (at == std::string_view::npos) {
        showtext(text);
        return;
    }
    showtext(text.substr(0, at));
    showtext(name);
    showtext(text.substr(at + 2));
}

void Console::showline(std::string_view text)
{
    showtext(text);
    showtext("\n");
}

void Console::clearscreen()
{
    showtext("\033[2J");
}

std::string_view fixed_text(const char* text, std::size_t capacity)
{
    const void* zero = std::memchr(text, 0, capacity);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : capacity;
    return {text, length};
}

}  // namespace vantrellis
