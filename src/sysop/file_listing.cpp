#include "sysop/file_listing.h"

#include "files/escape.h"
#include "sysop/file_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vantrellis {
namespace {

// Text made a row at a time in a buffer of its own and handed on in large
// pieces.  Room is looked at once a row, not once a piece: a row, padding
// included, fits in `row_room`.  A row is made through a pointer of its
// own, stored back once: made through the buffer's count, every byte
// stored would make the compiler load and store that count again.  Short
// pieces go in a fixed 8, 16 or 32 bytes at once, cheaper than a call to
// copy so few: what lands past a piece is overwritten by the next, or
// lies in the `slack` past the room.
class TextBuffer {
public:
    // Handed on at this size: each piece is a write or two, and each write
    // costs the file system something of its own beside its bytes.
    static constexpr std::size_t piece = std::size_t{256} * 1024;
    static constexpr std::size_t row_room = 1024;
    static constexpr std::size_t slack = 64;

    TextBuffer() : text_(std::make_unique_for_overwrite<char[]>(piece + row_room + slack)) {}
    bool full() const { return used_ >= piece; }
    std::string_view text() const { return {text_.get(), used_}; }
    void clear() { used_ = 0; }
    // Where the next row goes, and where the row made there ended.
    char* end() { return text_.get() + used_; }
    void end_at(const char* at) { used_ = static_cast<std::size_t>(at - text_.get()); }

private:
    std::unique_ptr<char[]> text_;
    std::size_t used_ = 0;
};

constexpr char blanks32[] = "                                ";

char* put(char* at, std::string_view s)
{
    if (!s.empty())  // an empty view may have no bytes at all to copy from
        std::memcpy(at, s.data(), s.size());
    return at + s.size();
}

// `s`, whose 32 bytes from its start may be read, as a piece of up to 32
// bytes does: a name in its record.
char* put_from_record(char* at, std::string_view s)
{
    if (s.size() > 32)
        return put(at, s);
    std::memcpy(at, s.data(), 32);
    return at + s.size();
}

// `n` blanks: a row's paddings are a few.
char* blanks(char* at, std::size_t n)
{
    if (n <= 32)
        std::memcpy(at, blanks32, 32);
    else
        std::memset(at, ' ', n);
    return at + n;
}

// The decimal digits of a record's age, from the two bytes it is stored in
// (least significant first, signed), right-aligned against `end`: at most
// six places before it.  Where they begin.
char* age_digits(const unsigned char* record, char* end)
{
    const unsigned char* age = record + offsetof(person, age);
    const auto n = static_cast<std::int16_t>(age[0] | (age[1] << 8));
    unsigned u = n < 0 ? static_cast<unsigned>(-n) : static_cast<unsigned>(n);
    do {
        *--end = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0)
        *--end = '-';
    return end;
}

// Record numbers as text, one after another: the next is the last with one
// added to its digits, where making each afresh costs a division a digit.
// The digits are right-aligned against `edge` with blanks before them, so
// that a number in six places is the six bytes before the edge, and the
// blanks after it make a row's two after the number.
class RowNumber {
public:
    static constexpr std::size_t edge = 24;
    RowNumber() { std::memset(digits_, ' ', sizeof digits_); }

    std::string_view of(std::size_t n)
    {
        if (n == last_ + 1 && last_ != 0) {
            std::size_t i = edge;
            while (i > first_ && digits_[i - 1] == '9')
                digits_[--i] = '0';
            if (i == first_)
                digits_[--first_] = '1';
            else
                ++digits_[i - 1];
        } else {
            std::memset(digits_, ' ', edge);
            const auto made = std::to_chars(digits_, digits_ + edge, n);
            const auto length = static_cast<std::size_t>(made.ptr - digits_);
            first_ = edge - length;
            std::memmove(digits_ + first_, digits_, length);
            std::memset(digits_, ' ', first_);
        }
        last_ = n;
        return {digits_ + first_, edge - first_};
    }
    // The last number right-aligned in six places (more when it needs
    // them) and two blanks.
    char* put_padded(char* at) const
    {
        if (edge - first_ > 6)
            return blanks(put(at, {digits_ + first_, edge - first_}), 2);
        std::memcpy(at, digits_ + edge - 6, 8);
        return at + 8;
    }
    // The last number as it is.
    char* put_plain(char* at) const
    {
        if (edge - first_ > 8)
            return put(at, {digits_ + first_, edge - first_});
        std::memcpy(at, digits_ + first_, 8);
        return at + (edge - first_);
    }

private:
    char digits_[edge + 8];  // digits_[first_] to the edge, blanks around them
    std::size_t first_ = edge;
    std::size_t last_ = 0;
};

// The listing's rows, handed to `out` in large pieces as the second pass
// meets the records.
class Rows final : public RecordVisitor {
public:
    Rows(const Assessment& health, bool tsv, const TextOut& out)
        : out_(out), tsv_(tsv), width_(std::max<std::size_t>(4, health.name_width))
    {
        if (!tsv_ && health.facts.records > 0) {
            char* at = text_.end();
            at = put(blanks(at, 5), "#  name");
            at = blanks(at, width_ - 4);
            at = put(at, "   sex     age\n");
            text_.end_at(at);
        }
    }

    void record(const ReadRecord& r) override
    {
        if (!r.plain)
            escaped_name_ = escape_bytes(r.name);
        number_.of(r.index + 1);
        const char sex_byte = static_cast<char>(r.bytes[offsetof(person, sex)]);
        const std::string_view sex = sex_text(sex_byte);
        char* at = text_.end();
        const auto name = [&] {
            return r.plain ? put_from_record(at, r.name) : put(at, escaped_name_);
        };
        if (tsv_) {
            at = number_.put_plain(at);
            *at++ = '\t';
            at = name();
            *at++ = '\t';
            at = put(at, sex);
            *at++ = '\t';
            char age[16];
            const char* const digits = age_digits(r.bytes, age + 8);
            const auto length = static_cast<std::size_t>(age + 8 - digits);
            std::memcpy(at, digits, 8);
            at += length;
            *at++ = '\t';
            at = put(at, r.placeholder ? std::string_view("placeholder")
                         : r.ended     ? std::string_view("caller")
                                       : std::string_view("nameless"));
        } else {
            at = number_.put_padded(at);
            const std::size_t shown = r.plain ? r.name.size() : escaped_name_.size();
            at = name();
            at = blanks(at, shown < width_ ? width_ - shown : 0);
            // Two blanks, the sex in four places, two blanks, the age in
            // six: one byte's sex shows in four bytes at most.
            std::memcpy(at, blanks32, 16);
            const std::string_view sex_shown = sex.empty() ? "-" : sex;
            std::memcpy(at + 6 - sex_shown.size(), sex_shown.data(), sex_shown.size());
            age_digits(r.bytes, at + 14);
            at += 14;
            if (r.placeholder)
                at = put(at, "  (placeholder)");
            else if (!r.ended)
                at = put(at, "  (no end to the name: never found)");
        }
        *at++ = '\n';
        text_.end_at(at);
        if (text_.full())
            flush();
    }
    void flush()
    {
        if (!text_.text().empty())
            out_(text_.text());
        text_.clear();
    }

private:
    // The sex byte as shown; none shows as nothing.
    std::string_view sex_text(const char& sex)
    {
        const std::string_view byte(&sex, 1);
        if (sex == 0)
            return {};
        // One byte of a field, not a name's: shown as plain ASCII.
        if (shows_as_is(byte) && static_cast<unsigned char>(sex) < 0x80)
            return byte;
        escaped_sex_ = escape_bytes(byte, HighBytes::escaped);
        return escaped_sex_;
    }

    const TextOut& out_;
    bool tsv_;
    std::size_t width_;
    TextBuffer text_;
    RowNumber number_;
    std::string escaped_name_;
    std::string escaped_sex_;
};

}  // namespace

void list_records(ByteSource& source, const Assessment& health, bool tsv, const TextOut& out)
{
    Rows rows(health, tsv, out);
    read_records(source, health, rows);
    rows.flush();
}

std::vector<std::string> list_rows(std::string_view file, bool tsv)
{
    MemorySource source(file);
    const Assessment health = assess(source, Names::width);
    std::vector<std::string> rows;
    std::string text;
    list_records(source, health, tsv, [&text](std::string_view piece) { text.append(piece); });
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(text.substr(at, end - at));
    if (!tsv)
        for (const std::string& line : listing_end(health))
            rows.push_back(line);
    return rows;
}

}  // namespace vantrellis
