// The player record: 874 bytes, fields in this order with no gaps.  Text
// fields hold their text and one NUL; the bytes after the NUL are whatever
// the working record held.  `age` is two bytes, least significant first.
//
// Names: the record and its file keep the game's own lower-case names
// (`person`, `findperson`, `opendatafile`, `writeperson`, `setplaceholder`,
// and in the run `cho` for the last key and `zots` for the search result),
// the words sysops and old notes about this game use.  What the game added
// later reads in today's style (`DataFile`, `append_new_caller`,
// `find_name`), so the two styles standing side by side show which is which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vantrellis {

struct person {
    char name[81];
    char sex;
    char phone[20];
    char answ[44];
    char ans1[242];
    char ans2[242];
    char ans3[242];
    unsigned char age[2];

    void set_age(std::int16_t value)
    {
        const auto u = static_cast<std::uint16_t>(value);
        age[0] = static_cast<unsigned char>(u & 0xFF);
        age[1] = static_cast<unsigned char>(u >> 8);
    }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this); }
};

inline constexpr std::size_t person_size = 874;

static_assert(sizeof(person) == person_size);
static_assert(alignof(person) == 1);
static_assert(offsetof(person, name) == 0);
static_assert(offsetof(person, sex) == 81);
static_assert(offsetof(person, phone) == 82);
static_assert(offsetof(person, answ) == 102);
static_assert(offsetof(person, ans1) == 146);
static_assert(offsetof(person, ans2) == 388);
static_assert(offsetof(person, ans3) == 630);
static_assert(offsetof(person, age) == 872);

// All zero bytes, then "nul", "N", "555-1212", forty-three "2", and one
// blank in each free answer.
void setplaceholder(person& p);

// The name field equals `name` (at most 80 characters) up to and including
// the NUL.  A field with no NUL in its 81 bytes equals no such name.
// Inline, with the first byte compared first: the search asks it of every
// record of the file, and most differ there.
inline bool name_matches(const unsigned char* record, const char* name, std::size_t name_length)
{
    return name_length < sizeof(person::name) && record[0] == static_cast<unsigned char>(name[0]) &&
           std::memcmp(record, name, name_length + 1) == 0;
}

// The name field up to its NUL, or all 81 bytes when it has none.
std::string_view record_name(const unsigned char* record);
// The name field holds its NUL, as every record the game writes does.
bool has_name_end(const unsigned char* record);
// The record is the placeholder a new file begins with.
bool is_placeholder(const unsigned char* record);

}  // namespace vantrellis
