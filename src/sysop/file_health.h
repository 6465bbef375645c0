// What the game will make of a player file, found from its bytes alone:
// the facts the sysop's tool reports and decides on.
#pragma once

#include "sysop/file_views.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

struct RepeatedName {
    std::string name;
    std::vector<std::size_t> records;  // 0-based, as the game reads them
};

struct FileHealth {
    std::size_t size = 0;
    GameView game;
    WrittenView written;
    std::vector<std::size_t> placeholders;  // records equal to the placeholder
    std::vector<std::size_t> nameless;      // names without a NUL: never found
    std::vector<RepeatedName> repeated;     // names stored more than once
    // With lone 0x0D bytes: the record, as written, holding the first.
    std::size_t shifted_from = 0;

    // The game reads every byte as whole records, each found by its name.
    bool healthy() const { return game.whole() && nameless.empty() && repeated.empty(); }
    // The game stores new callers: after whole records at the real end, over
    // a last 0x1A right after them, or after filling out a torn tail.
    bool stores() const { return !game.marked || (game.hidden == 0 && game.tail == 0); }
    // Records the written view holds after the 0x1A the game stops at.
    std::size_t records_behind_mark() const;
};

FileHealth assess(std::string_view file);

// The name field up to its NUL, or all 81 bytes when it has none.
std::string record_name(const unsigned char* record);
bool has_name_end(const unsigned char* record);
bool is_placeholder(const unsigned char* record);

// A file is taken for a player file when it is empty, or when its first
// record (as written) begins with a name, up to 80 bytes none of which is
// a control byte (0x01 to 0x1F, 0x7F), ended by a NUL or by the end of a
// shorter file, and at least half of its whole records have a NUL in their
// name field.  Text files, archives and programs fail at the first record.
bool looks_like_player_file(const WrittenView& written);

}  // namespace vantrellis
