/*
 * Builds new contents for the player file in memory: the file without the records of one name, or
 * a repaired one from the records whose names can be stored. Removal copies the file's own bytes
 * around each match, while repair judges every written record in turn and encodes the kept ones
 * afresh. Both only return their result and write nothing to disk.
 */
#include "records/file_rewrite.h"

#include "records/text_codec.h"

#include <cstring>
#include <set>

namespace vantrellis {
namespace {

bool unholdable(const char* field, std::size_t size)
{
    return std::memchr(field, 0x0D, size) || std::memchr(field, text_end_mark, size);
}

// Sets to zero each field other than the name that holds a byte the file
// cannot hold; returns the fields set.
unsigned clear_unholdable_fields(person& p)
{
    unsigned cleared = 0;
    const auto clear = [&](char* field, std::size_t size, Field which) {
        if (unholdable(field, size)) {
            std::memset(field, 0, size);
            cleared |= which;
        }
    };
    // strlen relies on that NUL, so plan_repair sets aside records without one before calling
    // this. The range cleared starts at the NUL itself, which zeroing leaves in place.
    const std::size_t name_length = std::strlen(p.name);  // the name has its NUL
    clear(p.name + name_length, sizeof p.name - name_length, field_name_rest);
    clear(&p.sex, 1, field_sex);
    clear(p.phone, sizeof p.phone, field_phone);
    clear(p.answ, sizeof p.answ, field_answ);
    clear(p.ans1, sizeof p.ans1, field_ans1);
    clear(p.ans2, sizeof p.ans2, field_ans2);
    clear(p.ans3, sizeof p.ans3, field_ans3);
    clear(reinterpret_cast<char*>(p.age), sizeof p.age, field_age);
    return cleared;
}

}  // namespace

Removal remove_named(std::string_view file, const GameView& game, const std::string& name)
{
    Removal r;
    const std::vector<std::size_t> spans = record_spans(file, game);
    std::size_t copied_to = 0;
    for (std::size_t i = 0; i < game.records; ++i) {
        if (!name_matches(game.record(i), name.c_str(), name.size()))
            continue;
        r.bytes.append(file.substr(copied_to, spans[i] - copied_to));
        // Reads one offset past the last record's own. With matches at records 1 and 2, the first
        // append copies what precedes record 1, the second copies nothing, and the rest starts at
        // spans[3].
        copied_to = spans[i + 1];
        r.removed.push_back(i);
    }
    r.bytes.append(file.substr(copied_to));
    return r;
}

Repair plan_repair(const FileHealth& health)
{
    Repair r;
    const WrittenView& w = health.written;
    r.needed = !health.game.whole() || !health.nameless.empty();
    if (!r.needed)
        return r;

    std::set<std::string> found_now;
    for (std::size_t i = 0; i < health.game.records; ++i)
        if (has_name_end(health.game.record(i)))
            found_now.insert(record_name(health.game.record(i)));

    std::set<std::string> kept_names;
    // Each 0x0A is encoded as two bytes, so a record of 874 can grow to 1748 at most.
    unsigned char encoded[2 * person_size];
    for (std::size_t i = 0; i < w.records(); ++i) {
        person p;
        std::memcpy(p.bytes(), w.record(i), person_size);
        const std::string name = record_name(p.bytes());
        if (!has_name_end(p.bytes())) {
            r.nameless.push_back({i, name});
            continue;
        }
        if (unholdable(name.data(), name.size())) {
            r.bad_names.push_back({i, name});
            continue;
        }
        if (const unsigned fields = clear_unholdable_fields(p))
            r.cleared.push_back({i, name, fields});
        r.bytes.append(reinterpret_cast<const char*>(encoded),
                       encode_text(p.bytes(), person_size, encoded));
        ++r.kept;
        // A name the game's view lacks is reported once, though each of its records is kept.
        if (!found_now.contains(name) && kept_names.insert(name).second)
            r.found_again.push_back(name);
    }
    r.torn = w.torn;
    r.torn_at = w.torn_at;
    r.marks = w.marks;
    return r;
}

}  // namespace vantrellis
