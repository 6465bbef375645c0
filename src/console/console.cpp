/*
 * Builds the text operations on put, in one or more calls each.
 */
#include "console/console.h"

namespace vantrellis {

void Console::showtext(std::string_view text, std::string_view name)
{
    // Only the first "%s" counts; one inside the name is shown as it stands.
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

}  // namespace vantrellis
