/*
 * Fills in and recognises the placeholder record, and reads names from raw record bytes with
 * searches that stop at the field's end, NUL or not.
 */
#include "records/person.h"

#include <cstring>

namespace vantrellis {

void setplaceholder(person& p)
{
    std::memset(&p, 0, sizeof p);
    std::memcpy(p.name, "nul", 3);
    p.sex = 'N';
    std::memcpy(p.phone, "555-1212", 8);
    // Leaves the last of the 44 bytes zero, as the NUL.
    std::memset(p.answ, '2', 43);
    p.ans1[0] = ' ';
    p.ans2[0] = ' ';
    p.ans3[0] = ' ';
}

std::string_view record_name(const unsigned char* record)
{
    const void* nul = std::memchr(record, 0, sizeof(person::name));
    const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - record)
                              : sizeof(person::name);
    return {reinterpret_cast<const char*>(record), n};
}

bool has_name_end(const unsigned char* record) { return std::memchr(record, 0, sizeof(person::name)); }

bool is_placeholder(const unsigned char* record)
{
    // Built once, on first use; all 874 bytes must match, those after each NUL included.
    static const person placeholder = [] {
        person p;
        setplaceholder(p);
        return p;
    }();
    return std::memcmp(record, placeholder.bytes(), person_size) == 0;
}

}  // namespace vantrellis
