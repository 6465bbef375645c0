/*
 * Puts what the scan, a repair and a removal found into sentences, and prints the records as a
 * table or tab-separated rows. A listing takes two steps: Listing's constructor has assess() pass
 * each record to Rows, which writes it to a temporary file, and print() reads that file back once
 * the widest name is known. TextBuffer gathers the text in both steps; its puts check no bounds,
 * so full() has to be tested after each row. The verdict, plan and removal functions only build
 * lines from results handed to them, and show 0-based record numbers from 1.
 */
#include "sysop/file_report.h"

#include "files/escape.h"
#include "files/refusal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantrellis {
namespace {

std::string number(std::size_t n) { return std::to_string(n); }

std::string quoted(std::string_view name, HighBytes high = HighBytes::kept)
{
    std::string out(1, '"');
    out += escape_bytes(name, high);
    out += '"';
    return out;
}

// "1 record", "2 records".
std::string count(std::size_t n, const char* one, const char* many)
{
    // Only exactly 1 takes the singular, so zero gives "0 records".
    return number(n) + " " + (n == 1 ? one : many);
}

std::string count_more(std::size_t n) { return count(n, "more record", "more records"); }

// The first few as `shown` shows each, "3, 7, 9", then "and N more".
template <typename T, typename Shown>
std::string listed(const Listed<T>& list, Shown shown)
{
    // Listed::add() counts items it no longer keeps, so the count is never below the number kept:
    // with 12 added, ten are shown and " and 2 more" follows.
    std::string out;
    for (std::size_t i = 0; i < list.first.size(); ++i)
        out += (i ? ", " : "") + shown(list.first[i]);
    if (list.count > list.first.size())
        out += " and " + number(list.count - list.first.size()) + " more";
    return out;
}

// Record numbers for the sysop, from 1.
std::string record_numbers(const Listed<std::size_t>& records)
{
    return listed(records, [](std::size_t record) { return number(record + 1); });
}

std::string quoted_names(const Listed<std::string>& names)
{
    return listed(names, [](const std::string& name) { return quoted(name); });
}

// "and 3 more records", after the first few lines of a kind.
std::string more_records(std::size_t count, std::size_t listed, const char* what)
{
    // `listed` is how many lines were already given: 13 records with ten listed give "- and 3 more
    // records".
    return "- and " + count_more(count - listed) + " " + what;
}


// `fields` is a set of bits. The names come out in the table's order, whichever bits are set:
// field_ans1 with field_age gives "age, ans1".
std::string field_names(unsigned fields)
{
    static const struct {
        unsigned field;
        const char* name;
    } all[] = {
        {field_sex, "sex"},     {field_age, "age"},     {field_phone, "phone"},
        {field_answ, "answ"},   {field_ans1, "ans1"},   {field_ans2, "ans2"},
        {field_ans3, "ans3"},   {field_name_rest, "the bytes after the name"},
    };
    std::string out;
    for (const auto& f : all)
        if (fields & f.field)
            out += (out.empty() ? "" : ", ") + std::string(f.name);
    return out;
}

// The sentences on what the game does with each kind of damage.  The game
// these describe: it drops every 0x0D it reads and stops at the first 0x1A;
// it fills a torn tail at the real end with zero bytes and then stores the
// caller; it writes a new caller over a last 0x1A right after whole
// records; past any other 0x1A it stores nobody.

std::string lone_cr_text(const ScanFacts& f)
{
    // `shifted_from` is a 0-based record number; when it is not below the number written, there is
    // no whole record to number or name, and the text speaks of the incomplete last one instead.
    const std::string which = f.shifted_from < f.written
                                  ? "record " + number(f.shifted_from + 1) + " (" +
                                        quoted(f.shifted_name) + ")"
                                  : std::string("the incomplete last record");
    return count(f.lone_crs, "CR byte (0x0D)", "CR bytes (0x0D)") +
           " not followed by LF, the first at byte " + number(f.first_lone_cr) + " in " + which +
           ": a record written holding a CR, such as an age of 13.  The game drops every CR "
           "it reads, so from there on it reads each record shifted: the callers stored there "
           "are not welcomed back, and are stored again as new.  `repair` puts the records back "
           "in place.";
}

std::string torn_tail_text(const ScanFacts& f)
{
    // The tail may stop inside the name, so the name ends at the first NUL or, without one, at the
    // tail's end. A tail of 100 bytes needs 774 zero bytes to make up the 874 of a record.
    const std::size_t tail = f.tail.size();
    const std::size_t nul = f.tail.find('\0');
    const std::string name = f.tail.substr(0, nul == std::string::npos ? tail : nul);
    return "The file ends in an incomplete record of " + count(tail, "byte", "bytes") +
           " (beginning " + quoted(name.substr(0, 80), HighBytes::escaped) + ").  Where the file can be locked, the "
           "next new caller's run fills it out with " + count(person_size - tail, "zero byte", "zero bytes") +
           " to a whole record and stores the caller after it.  `repair` drops it instead.";
}

// For a file with a mark only. An empty result means the mark does no harm, and verdict() then
// counts no problem.
std::string mark_text(const ScanFacts& f)
{
    if (f.end == EndAsRead::end_mark)
        return "";
    if (f.after_mark == 0)
        return "The file's last byte is a Ctrl-Z (0x1A), after an incomplete record of " +
               count(f.tail.size(), "byte", "bytes") + ": the game stops reading there and stores no "
               "new caller while it is there.  `repair` drops both.";
    // Bytes behind the mark need not make up a whole record; with none there, the last sentence
    // promises no records back.
    const std::size_t behind = f.behind_mark;
    return "A Ctrl-Z (0x1A) at byte " + number(f.mark_at) + " hides the " +
           count(f.after_mark, "byte", "bytes") + " after it (" +
           count(behind, "whole record", "whole records") +
           "): the game never reads them, and stores no new caller while it is there.  " +
           (behind ? "`repair` brings those records back and drops the Ctrl-Z."
                   : "`repair` drops the Ctrl-Z and what cannot be a record.");
}

// Text made a piece at a time in a buffer of its own and handed on in
// large pieces.  Room is looked at once a row, not once a piece: a row,
// padding included, fits in `row_room`.
class TextBuffer {
public:
    static constexpr std::size_t piece = std::size_t{64} * 1024;  // handed on at this size
    static constexpr std::size_t row_room = 1024;

    // A row may start when the buffer is one byte short of `piece`, so a whole row's room lies
    // beyond that, and sixteen bytes more for blanks(). The memory starts unset; text() shows only
    // the part already written.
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
        // Only `used_` decides what counts: for n = 3 sixteen blanks are stored but three are
        // kept, and the next put overwrites the rest.
        if (n <= 16)
            std::memcpy(text_.get() + used_, sixteen, 16);
        else
            std::memset(text_.get() + used_, ' ', n);
        used_ += n;
    }
    // `s` padded with blanks to `width`, on the left when `right`.
    void put_padded(std::string_view s, std::size_t width, bool right)
    {
        // Text longer than `width` is put whole, never cut, so a wide value pushes its row out of
        // line but loses nothing.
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
    // A 64-bit number takes at most 20 characters, sign included, so 24 always suffice and the
    // error result needs no test. The view points into `space` and lasts until that is used again.
    const auto made = std::to_chars(space.data(), space.data() + space.size(), n);
    return {space.data(), static_cast<std::size_t>(made.ptr - space.data())};
}

// Record numbers as text, one after another: the next is the last with one
// added to its digits, where making each afresh costs a division a digit.
class RowNumber {
public:
    std::string_view of(std::size_t n)
    {
        // Nines at the end turn to zeros and the digit before them goes up: 199 becomes 200. When
        // all are nines, as in 99, `i` reaches `first_` and a new 1 goes in front, giving 100.
        if (n == last_ + 1 && last_ != 0) {
            std::size_t i = sizeof digits_;
            while (i > first_ && digits_[i - 1] == '9')
                digits_[--i] = '0';
            if (i == first_)
                digits_[--first_] = '1';
            else
                ++digits_[i - 1];
        } else {
            // Any number that does not follow the last one is made afresh. to_chars writes from
            // the left, and the digits then move to the right end so that the number can grow
            // leftwards; the two places may overlap, hence memmove.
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

// The listing's rows, written to `out` as the scan meets them: for the
// table, with a tab where the name's padding goes, as the widest name is
// known only at the end.
class Rows final : public RecordVisitor {
public:
    Rows(std::FILE* out, bool tsv) : out_(out), tsv_(tsv) {}
    void record(const ReadRecord& r) override
    {
        // Kept in a member because `name` is a view and must stay valid until it is put into the
        // buffer.
        if (!r.plain)
            escaped_name_ = escape_bytes(r.name);
        const std::string_view name = r.plain ? r.name : std::string_view(escaped_name_);
        const std::string_view number = number_.of(r.index + 1);
        const unsigned char* age = r.bytes + offsetof(person, age);  // least significant first, signed
        // The cast to 16 bits brings the sign back: bytes 0xFF 0xFF make 65535, shown as -1, while
        // 0x19 0x00 make 25.
        const std::string_view age_text =
            digits(age_, static_cast<std::int16_t>(age[0] | (age[1] << 8)));
        // sex_text() may return a view of this very variable, so it has to be a named one that
        // outlives the puts below.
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
            // The placeholder is tested first, so such a record is never called a caller or
            // nameless.
            t.put(r.placeholder ? "placeholder" : r.ended ? "caller" : "nameless");
        } else {
            // print() takes this layout apart again: blanks, the number, two blanks, the name, a
            // tab. A change here needs the same change there, and the name must hold no raw tab or
            // newline.
            t.put_padded(number, 6, true);
            t.put("  ");
            t.put(name);
            t.put("\t  ");
            // A zero sex byte shows as "-" here to keep the column filled; in the tab-separated
            // form the column stays empty.
            t.put_padded(sex.empty() ? "-" : sex, 4, true);
            t.put("  ");
            t.put_padded(age_text, 6, true);
            if (r.placeholder)
                t.put("  (placeholder)");
            else if (!r.ended)
                t.put("  (no end to the name: never found)");
        }
        t.put('\n');
        // Flushing only between rows leaves at least `row_room` free for the next one.
        if (t.full())
            flush();
    }
    void flush()
    {
        const std::string_view text = text_.text();
        // The result is not tested here because a stream remembers its errors; the Listing
        // constructor asks ferror() once all rows are written.
        std::fwrite(text.data(), 1, text.size(), out_);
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

    std::FILE* out_;
    bool tsv_;
    TextBuffer text_;
    RowNumber number_;
    std::array<char, 24> age_{};
    std::string escaped_name_;
    std::string escaped_sex_;
};

}  // namespace

// The whole scan happens here, so the counts and the widest name are settled before print()
// starts.
Listing::Listing(ByteSource& source, bool tsv) : rows_(std::tmpfile()), tsv_(tsv)
{
    if (!rows_)
        throw Refusal{"cannot make a temporary file for the listing", "", errno};
    Rows rows(rows_, tsv);
    health_ = assess(source, Names::width, &rows);
    // The last rows seldom fill the buffer, so they are still in it when the scan ends.
    rows.flush();
    if (std::fflush(rows_) != 0 || std::ferror(rows_)) {
        // fclose() may change errno, so it is saved first. The file is closed by hand because a
        // constructor that throws never gets its destructor run.
        const int error = errno;
        std::fclose(rows_);
        throw Refusal{"cannot keep the listing in a temporary file", "", error};
    }
}

// Closing a tmpfile() stream also removes the file.
Listing::~Listing() { std::fclose(rows_); }

void Listing::print(const TextOut& out) const
{
    const ScanFacts& f = health_.facts;
    // At least 4, the length of the heading "name", so that the heading lines up even over shorter
    // names.
    const std::size_t width = std::max<std::size_t>(4, health_.name_width);
    TextBuffer t;
    if (!tsv_ && f.records > 0) {
        t.put_padded("#", 6, true);
        t.put("  ");
        t.put_padded("name", width, false);
        t.put("  ");
        t.put_padded("sex", 4, true);
        t.put("  ");
        t.put_padded("age", 6, true);
        t.put('\n');
    }
    // Going back to the start also permits the change from writing to reading, and lets print() be
    // called more than once.
    std::rewind(rows_);
    // The rows are read back in blocks; a row cut by a block's end moves to
    // the front of the next.
    constexpr std::size_t block_size = std::size_t{256} * 1024;
    const auto block = std::make_unique_for_overwrite<char[]>(block_size);
    std::size_t kept = 0;
    // `kept` bytes of an unfinished row stand at the front, and the read goes in behind them. A
    // row is far shorter than a block, so there is always room left to read into.
    for (std::size_t n; (n = std::fread(block.get() + kept, 1, block_size - kept, rows_)) > 0;) {
        const char* const end = block.get() + kept + n;
        if (tsv_) {  // the rows as they are
            out(t.text());
            t.clear();
            out({block.get(), static_cast<std::size_t>(end - block.get())});
            continue;
        }
        const char* row = block.get();
        for (const char* row_end; (row_end = static_cast<const char*>(std::memchr(
                                       row, '\n', static_cast<std::size_t>(end - row))));
             row = row_end + 1) {
            // The name follows the record's number (six places or more) and
            // two blanks, and ends at the tab.
            const char* name = row;
            // Skips the padding, the digits and then exactly two blanks, so a name that itself
            // begins with blanks or digits stays whole: in "     7  42nd" the name is "42nd".
            while (*name == ' ')
                ++name;
            while (*name >= '0' && *name <= '9')
                ++name;
            name += 2;
            const auto* tab = static_cast<const char*>(
                std::memchr(name, '\t', static_cast<std::size_t>(row_end - name)));
            t.put({row, static_cast<std::size_t>(tab - row)});
            // Census measured names in the same escaped form, so none is longer than `width` and
            // the subtraction cannot wrap. With a width of 10, "Ann" gets 7 blanks.
            t.blanks(width - static_cast<std::size_t>(tab - name));
            // Starts past the tab, which the blanks replace, and takes the newline along.
            t.put({tab + 1, static_cast<std::size_t>(row_end + 1 - (tab + 1))});
            if (t.full()) {
                out(t.text());
                t.clear();
            }
        }
        // After the last newline `row` stands at the cut row, or at `end` when nothing was cut,
        // which gives 0. The old and new places may overlap.
        kept = static_cast<std::size_t>(end - row);
        std::memmove(block.get(), row, kept);
    }
    // Tab-separated output gets neither heading nor totals, so every line of it is a record.
    if (!tsv_) {
        std::string total = count(f.records, "record", "records");
        if (health_.placeholders > 0)
            total += " (" + count(health_.placeholders, "placeholder", "placeholders") + ")";
        t.put(total);
        t.put('\n');
        if (!f.tail.empty()) {
            t.put("and an incomplete record of " + count(f.tail.size(), "byte", "bytes") +
                  " at the end: see `vantrellis-players check`\n");
        }
        if (f.after_mark) {
            t.put("and " + count(f.after_mark, "byte", "bytes") +
                  " after a Ctrl-Z that the game never reads: see `vantrellis-players check`\n");
        }
    }
    // In the tab-separated form nothing was gathered and this piece is empty, so `out` must accept
    // an empty view.
    out(t.text());
}

std::vector<std::string> list_rows(std::string_view file, bool tsv)
{
    MemorySource source(file);
    const Listing listing(source, tsv);
    std::string text;
    // The pieces may end in the middle of a row, so they are joined before being split into lines.
    listing.print([&text](std::string_view piece) { text.append(piece); });
    std::vector<std::string> rows;
    // Only text ended by a newline becomes a row; print() ends every line with one, so the last is
    // not lost.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(text.substr(at, end - at));
    return rows;
}

// Expects an assessment made with Names::all: with Names::width the repeated names were never
// looked for, and the file could be called healthy in spite of them.
std::vector<std::string> verdict(const Assessment& h, std::string_view path)
{
    std::vector<std::string> lines;
    const ScanFacts& f = h.facts;
    lines.push_back(escape_bytes(path) + ": " + count(f.size, "byte", "bytes") + ", " +
                    count(f.records, "whole record", "whole records") + " as the game reads it.");
    std::size_t problems = 0;
    // Adding the line and counting it go together, so the closing count agrees with the problems
    // listed.
    const auto problem = [&](const std::string& text) {
        lines.push_back("- " + text);
        ++problems;
    };
    if (f.lone_crs)
        problem(lone_cr_text(f));
    // In a marked file mark_text() speaks for the tail too. The torn-tail text, which says the
    // next new caller's run fills the record out, holds only for a tail at the file's real end.
    if (f.marked) {
        if (const std::string text = mark_text(f); !text.empty())
            problem(text);
    } else if (!f.tail.empty()) {
        problem(torn_tail_text(f));
    }
    if (h.nameless.count > 0)
        problem(count(h.nameless.count, "record", "records") +
                " the game can never find, as the name has no end (no NUL in its 81 bytes): "
                "record " + record_numbers(h.nameless) + ".  `repair` drops them.");
    if (h.repeated_count > 0) {
        // Two names give, for example, "Ann" in records 1, 4; "Bob" in records 2, 3. Both the
        // names and each name's records may be cut short, and each list says how many more there
        // are.
        std::string list;
        for (std::size_t i = 0; i < h.repeated.size(); ++i)
            list += (i ? "; " : "") + quoted(h.repeated[i].name) + " in records " +
                    record_numbers(h.repeated[i].records);
        if (h.repeated_count > h.repeated.size())
            list += "; and " + number(h.repeated_count - h.repeated.size()) + " more";
        problem(count(h.repeated_count, "name is", "names are") +
                " stored more than once (the game finds the first; the others are never read): " +
                list + ".  `remove NAME` forgets every copy; the caller is stored once on the "
                "next call.");
    }
    // Added as a plain line and not through `problem`, so a harmless end mark does not make the
    // file unhealthy.
    if (f.end == EndAsRead::end_mark)
        lines.push_back("The file ends in a Ctrl-Z (0x1A), the end mark DOS copies leave: the "
                        "game reads every record before it and writes the next new caller's "
                        "record in its place.");
    if (problems == 0)
        lines.push_back("Healthy: the game reads every record whole, finds each caller by name, "
                        "and stores new callers after them.");
    else
        lines.push_back("Not healthy: " + count(problems, "problem", "problems") + ".");
    return lines;
}

// `h` describes the file as it stands and `r` what the repair would make of it, so the first line
// can set the two record counts side by side.
std::vector<std::string> repair_plan_lines(const Assessment& h, const Repair& r)
{
    std::vector<std::string> lines;
    const ScanFacts& f = r.facts;
    lines.push_back("The repaired file holds " + count(r.kept, "whole record", "whole records") +
                    " as they were written (the game reads " + number(h.facts.records) + " now):");
    if (r.found_again.count > 0)
        lines.push_back("- the game finds again " + count(r.found_again.count, "name", "names") +
                        " it cannot find now (out of place, or behind a Ctrl-Z): " +
                        quoted_names(r.found_again) + ".");
    // Each kind of change gives a line for each of its first few records, then one line for the
    // rest: 13 cleared records give ten lines and "- and 3 more records".
    for (const ClearedFields& c : r.cleared.first)
        lines.push_back("- record " + number(c.record + 1) + " (" + quoted(c.name) + ") held a " +
                        "byte the file cannot hold (0x0D or 0x1A): " + field_names(c.fields) +
                        " set to 0.");
    if (r.cleared.count > r.cleared.first.size())
        lines.push_back(more_records(r.cleared.count, r.cleared.first.size(),
                                     "with such a byte: those fields set to 0."));
    // No name is quoted here, unlike below, since these have no end.
    for (const DroppedRecord& d : r.nameless.first)
        lines.push_back("- drops record " + number(d.record + 1) +
                        ": its name has no end, so the game can never find it.");
    if (r.nameless.count > r.nameless.first.size())
        lines.push_back(more_records(r.nameless.count, r.nameless.first.size(),
                                     "whose names have no end: dropped."));
    for (const DroppedRecord& d : r.bad_names.first)
        lines.push_back("- drops record " + number(d.record + 1) + " (" + quoted(d.name) +
                        "): its name holds a byte the file cannot hold (0x0D or 0x1A).");
    if (r.bad_names.count > r.bad_names.first.size())
        lines.push_back(more_records(r.bad_names.count, r.bad_names.first.size(),
                                     "whose names hold such a byte: dropped."));
    if (f.torn)
        lines.push_back("- drops the incomplete record of " + count(f.torn, "byte", "bytes") +
                        " at byte " + number(f.torn_at) + ".");
    if (f.marks)
        lines.push_back("- drops " + count(f.marks, "Ctrl-Z (0x1A) end mark", "Ctrl-Z (0x1A) end marks") +
                        ".");
    // Asked of `h`, as the repair leaves repeated names alone and the sysop must remove them
    // separately.
    if (h.repeated_count > 0)
        lines.push_back("- keeps every copy of the names stored more than once (`remove NAME` "
                        "forgets them).");
    return lines;
}

// Removing 0-based records 2 and 6 of Ann reads: Forgets "Ann": 2 records (record 3, 7).
std::vector<std::string> removal_lines(const Removal& removal, const std::string& name)
{
    return {"Forgets " + quoted(name) + ": " +
            count(removal.removed.count, "record", "records") + " (record " +
            record_numbers(removal.removed) + ")."};
}

}  // namespace vantrellis
