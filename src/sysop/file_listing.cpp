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

// Text made a piece at a time in a buffer of its own and handed on in
// large pieces.  Room is looked at once a row, not once a piece: a row,
// padding included, fits in `row_room`.
class TextBuffer {
public:
    static constexpr std::size_t piece = std::size_t{64} * 1024;  // handed on at this size
    static constexpr std::size_t row_room = 1024;

    TextBuffer() : text_(std::make_unique_for_overwrite<char[]>(piece + row_room + 16)) {}
    bool full() const { return used_ >= piece; }
    std::string_view text() const { return {text_.get(), used_}; }
    void clear() { used_ = 0; }

    void put(std::string_view s)
    {
        if (s.empty())
            return;  // an empty view may have no bytes at all to copy from
        std::memcpy(text_.get() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void put(char c) { text_[used_++] = c; }
    void blanks(std::size_t n)
    {
        // A row's paddings are a few blanks: sixteen stored at once (the
        // buffer has sixteen bytes to spare past its room) cost less than
        // a call.
        static constexpr char sixteen[] = "                ";
        if (n <= 16)
            std::memcpy(text_.get() + used_, sixteen, 16);
        else
            std::memset(text_.get() + used_, ' ', n);
        used_ += n;
    }
    // `s` padded with blanks to `width`, on the left when `right`.
    void put_padded(std::string_view s, std::size_t width, bool right)
    {
        const std::size_t fill = s.size() < width ? width - s.size() : 0;
        if (right)
            blanks(fill);
        put(s);
        if (!right)
            blanks(fill);
    }

private:
    std::unique_ptr<char[]> text_;
    std::size_t used_ = 0;
};

// The decimal digits of `n`, made in `space`.
template <typename N>
std::string_view digits(std::array<char, 24>& space, N n)
{
    const auto made = std::to_chars(space.data(), space.data() + space.size(), n);
    return {space.data(), static_cast<std::size_t>(made.ptr - space.data())};
}

// Record numbers as text, one after another: the next is the last with one
// added to its digits, where making each afresh costs a division a digit.
class RowNumber {
public:
    std::string_view of(std::size_t n)
    {
        if (n == last_ + 1 && last_ != 0) {
            std::size_t i = sizeof digits_;
            while (i > first_ && digits_[i - 1] == '9')
                digits_[--i] = '0';
            if (i == first_)
                digits_[--first_] = '1';
            else
                ++digits_[i - 1];
        } else {
            const auto made = std::to_chars(digits_, digits_ + sizeof digits_, n);
            const auto length = static_cast<std::size_t>(made.ptr - digits_);
            first_ = sizeof digits_ - length;
            std::memmove(digits_ + first_, digits_, length);
        }
        last_ = n;
        return {digits_ + first_, sizeof digits_ - first_};
    }

private:
    char digits_[24] = {};  // right-aligned: digits_[first_] on
    std::size_t first_ = sizeof digits_;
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
            text_.put_padded("#", 6, true);
            text_.put("  ");
            text_.put_padded("name", width_, false);
            text_.put("  ");
            text_.put_padded("sex", 4, true);
            text_.put("  ");
            text_.put_padded("age", 6, true);
            text_.put('\n');
        }
    }

    void record(const ReadRecord& r) override
    {
        if (!r.plain)
            escaped_name_ = escape_bytes(r.name);
        const std::string_view name = r.plain ? r.name : std::string_view(escaped_name_);
        const std::string_view number = number_.of(r.index + 1);
        const unsigned char* age = r.bytes + offsetof(person, age);  // least significant first, signed
        const std::string_view age_text =
            digits(age_, static_cast<std::int16_t>(age[0] | (age[1] << 8)));
        const char sex_byte = static_cast<char>(r.bytes[offsetof(person, sex)]);
        const std::string_view sex = sex_text(sex_byte);
        TextBuffer& t = text_;
        if (tsv_) {
            t.put(number);
            t.put('\t');
            t.put(name);
            t.put('\t');
            t.put(sex);
            t.put('\t');
            t.put(age_text);
            t.put('\t');
            t.put(r.placeholder ? "placeholder" : r.ended ? "caller" : "nameless");
        } else {
            t.put_padded(number, 6, true);
            t.put("  ");
            t.put_padded(name, width_, false);
            t.put("  ");
            t.put_padded(sex.empty() ? "-" : sex, 4, true);
            t.put("  ");
            t.put_padded(age_text, 6, true);
            if (r.placeholder)
                t.put("  (placeholder)");
            else if (!r.ended)
                t.put("  (no end to the name: never found)");
        }
        t.put('\n');
        if (t.full())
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
    std::array<char, 24> age_{};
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
