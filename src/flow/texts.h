// What the game says outside the mansion, byte for byte: callers' scripts
// and stored transcripts rely on every byte (the story's "entrace" too).
// One table holds them all, so the check that each appears in some
// transcript covers a new one by itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrellis {

enum class Say : std::uint8_t {
    no_door_file,
    welcome,
    brought_by,
    sysop_of,  // then the board's number
    sysop_end,
    loading,
    initializing,
    welcome_back,  // "%s": the caller's name
    new_prospect,
    play_question,
    refusal,
    joy,
    welcome_new,  // "%s": the caller's name
    have_fun,
    story,
};

struct Saying {
    Say id;
    std::string_view text;
};

inline constexpr std::array sayings = {
    Saying{Say::no_door_file, "\nData file not found\n\n"},
    Saying{Say::welcome, "Welcome to the Vantrellis game!\n"},
    Saying{Say::brought_by, "This game is brought to you by Quorvik\n"},
    Saying{Say::sysop_of, "Sysop of Brindlemoor ("},
    Saying{Say::sysop_end, ")\n"},
    Saying{Say::loading, "Loading data file.\n\n"},
    Saying{Say::initializing, "Initializing data file.\n\n"},
    Saying{Say::welcome_back, "Welcome back, %s.\n"},
    Saying{Say::new_prospect, "You are a new prospect.\n"},
    Saying{Say::play_question, "Would you like to play?\n"},
    Saying{Say::refusal, "\nToo bad. C-ya!\n"},
    Saying{Say::joy, "\nOh Joy of Joys! You are going to play!\n\n"},
    Saying{Say::welcome_new, "Welcome, %s.\n"},
    Saying{Say::have_fun, "Have fun and enjoy the game!\n\n"},
    Saying{Say::story,
           "You have just stepped into a large seemingly abandoned mansion. You are\n"
           "standing in the entrace hall. Suddenly the large heavy front door swings\n"
           "shut behind you and locks itself. You must explore this huge structure\n"
           "and try to find your way home. You may need to pick up some seemingly useless\n"
           "items on the way.\n\n"},
};

// In the order of Say, so a text is found by its place.
constexpr bool sayings_in_order()
{
    for (std::size_t i = 0; i < sayings.size(); ++i)
        if (static_cast<std::size_t>(sayings[i].id) != i)
            return false;
    return true;
}
static_assert(sayings_in_order());

constexpr std::string_view text(Say id) { return sayings[static_cast<std::size_t>(id)].text; }

}  // namespace vantrellis
