#include "sysop/file_rewrite.h"

#include "records/store_rule.h"
#include "records/text_codec.h"

#include <cstring>
#include <set>

namespace vantrellis {
namespace {

// The fields the storing rule set to zero.
unsigned cleared_fields(const person& before, const person& after)
{
    unsigned cleared = 0;
    const auto differs = [&](const char* a, const char* b, std::size_t size, Field which) {
        if (std::memcmp(a, b, size) != 0)
            cleared |= which;
    };
    differs(before.name, after.name, sizeof before.name, field_name_rest);
    differs(&before.sex, &after.sex, 1, field_sex);
    differs(before.phone, after.phone, sizeof before.phone, field_phone);
    differs(before.answ, after.answ, sizeof before.answ, field_answ);
    differs(before.ans1, after.ans1, sizeof before.ans1, field_ans1);
    differs(before.ans2, after.ans2, sizeof before.ans2, field_ans2);
    differs(before.ans3, after.ans3, sizeof before.ans3, field_ans3);
    differs(reinterpret_cast<const char*>(before.age), reinterpret_cast<const char*>(after.age),
            sizeof before.age, field_age);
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
    unsigned char encoded[2 * person_size];
    for (std::size_t i = 0; i < w.records(); ++i) {
        person p;
        std::memcpy(p.bytes(), w.record(i), person_size);
        const std::string name = record_name(p.bytes());
        if (!has_name_end(p.bytes())) {
            r.nameless.push_back({i, name});
            continue;
        }
        if (holds_unstorable(name.data(), name.size())) {
            r.bad_names.push_back({i, name});
            continue;
        }
        const person stored = storable_form(p);
        if (const unsigned fields = cleared_fields(p, stored))
            r.cleared.push_back({i, name, fields});
        r.bytes.append(reinterpret_cast<const char*>(encoded),
                       encode_text(stored.bytes(), person_size, encoded));
        ++r.kept;
        if (!found_now.contains(name) && kept_names.insert(name).second)
            r.found_again.push_back(name);
    }
    r.torn = w.torn;
    r.torn_at = w.torn_at;
    r.marks = w.marks;
    return r;
}

}  // namespace vantrellis
