/*
 * Decides whether a new caller's record may be stored and prepares the form that survives the
 * file's byte rules. A bad byte in the name refuses the caller, while one elsewhere only costs
 * that field its contents.
 */
#include "records/store_rule.h"

#include "records/text_codec.h"

#include <cstring>

namespace vantrellis {
bool holds_unstorable(const void* bytes, std::size_t count)
{
    return std::memchr(bytes, 0x0D, count) || std::memchr(bytes, text_end_mark, count);
}

namespace {

template <typename Field>
void clear_if_unstorable(Field& field)
{
    if (holds_unstorable(&field, sizeof field))
        std::memset(&field, 0, sizeof field);
}

}  // namespace

bool storable(const person& p)
{
    return !holds_unstorable(p.bytes(), person_size);
}

bool storable_name(const person& p)
{
    const void* nul = std::memchr(p.name, '\0', sizeof p.name);
    if (!nul || nul == p.name)
        return false;
    const std::size_t name_length = static_cast<std::size_t>(static_cast<const char*>(nul) - p.name);
    return !holds_unstorable(p.name, name_length);
}

bool new_caller_is_stored(const SearchResult& seen, const person& p)
{
    // Whole, torn and end_mark all pass; a SearchResult nobody filled in is refused, since its end
    // starts as hidden.
    return !seen.found && seen.end != EndAsRead::hidden && !seen.lock_busy && storable_name(p);
}

person storable_form(const person& p)
{
    person out = p;
    // The name's own bytes are checked by the rule above; what lies after
    // its NUL is not part of it.
    if (void* nul = std::memchr(out.name, '\0', sizeof out.name)) {
        // Starts past the NUL, so the name and its end stay as they are.
        char* after_name = static_cast<char*>(nul) + 1;
        const std::size_t rest = static_cast<std::size_t>(out.name + sizeof out.name - after_name);
        if (holds_unstorable(after_name, rest))
            std::memset(after_name, 0, rest);
    }
    clear_if_unstorable(out.sex);
    clear_if_unstorable(out.phone);
    clear_if_unstorable(out.answ);
    clear_if_unstorable(out.ans1);
    clear_if_unstorable(out.ans2);
    clear_if_unstorable(out.ans3);
    // Either byte of the age can condemn it: 269 is held as 0x0D, 0x01 and becomes zero just as 13
    // does.
    clear_if_unstorable(out.age);
    return out;
}

}  // namespace vantrellis
