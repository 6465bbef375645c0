#include "sysop/file_report.h"

#include "files/escape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vantrellis {
namespace {

std::string number(std::size_t n) { return std::to_string(n); }

std::string quoted(std::string_view name)
{
    std::string out(1, '"');
    out += escape_bytes(name);
    out += '"';
    return out;
}

// "1 record", "2 records".
std::string count(std::size_t n, const char* one, const char* many)
{
    return number(n) + " " + (n == 1 ? one : many);
}

constexpr std::size_t listed_at_most = 10;

// Record numbers for the sysop, from 1: "3, 7, 9", then "and N more".
std::string record_numbers(const std::vector<std::size_t>& records)
{
    std::string out;
    for (std::size_t i = 0; i < records.size() && i < listed_at_most; ++i)
        out += (i ? ", " : "") + number(records[i] + 1);
    if (records.size() > listed_at_most)
        out += " and " + number(records.size() - listed_at_most) + " more";
    return out;
}

std::string quoted_names(const std::vector<std::string>& list)
{
    std::string out;
    for (std::size_t i = 0; i < list.size() && i < listed_at_most; ++i)
        out += (i ? ", " : "") + quoted(list[i]);
    if (list.size() > listed_at_most)
        out += " and " + number(list.size() - listed_at_most) + " more";
    return out;
}

std::string sex_text(char sex) { return sex == '\0' ? "-" : escape_bytes(std::string_view(&sex, 1)); }

// Two bytes, least significant first, signed.
std::string age_text(const unsigned char* record)
{
    const unsigned char* age = record + offsetof(person, age);
    return std::to_string(static_cast<std::int16_t>(age[0] | (age[1] << 8)));
}

std::string padded(std::string text, std::size_t width, bool right)
{
    if (text.size() >= width)
        return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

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

std::string lone_cr_text(const FileHealth& h)
{
    const WrittenView& w = h.written;
    const std::size_t r = h.shifted_from;
    const std::string which =
        r < w.records() ? "record " + number(r + 1) + " (" + quoted(record_name(w.record(r))) + ")"
                        : std::string("the incomplete last record");
    return count(h.game.lone_crs, "CR byte (0x0D)", "CR bytes (0x0D)") +
           " not followed by LF, the first at byte " + number(h.game.first_lone_cr) + " in " + which +
           ": a record written holding a CR, such as an age of 13.  The game drops every CR "
           "it reads, so from there on it reads each record shifted: the callers stored there "
           "are not welcomed back, and are stored again as new.  `repair` puts the records back "
           "in place.";
}

std::string torn_tail_text(const FileHealth& h)
{
    const std::size_t tail = h.game.tail;
    const std::string start = h.game.decoded.substr(h.game.records * person_size);
    const std::size_t nul = start.find('\0');
    const std::string name = start.substr(0, nul == std::string::npos ? start.size() : nul);
    return "The file ends in an incomplete record of " + count(tail, "byte", "bytes") +
           " (beginning " + quoted(name.substr(0, 80)) + ").  Where the file can be locked, the "
           "next new caller's run fills it out with " + count(person_size - tail, "zero byte", "zero bytes") +
           " to a whole record and stores the caller after it.  `repair` drops it instead.";
}

std::string mark_text(const FileHealth& h)
{
    const GameView& g = h.game;
    if (g.hidden == 0 && g.tail == 0)
        return "";
    if (g.hidden == 0)
        return "The file's last byte is a Ctrl-Z (0x1A), after an incomplete record of " +
               count(g.tail, "byte", "bytes") + ": the game stops reading there and stores no "
               "new caller while it is there.  `repair` drops both.";
    const std::size_t behind = h.records_behind_mark();
    return "A Ctrl-Z (0x1A) at byte " + number(g.mark_at) + " hides the " +
           count(g.hidden, "byte", "bytes") + " after it (" +
           count(behind, "whole record", "whole records") +
           "): the game never reads them, and stores no new caller while it is there.  " +
           (behind ? "`repair` brings those records back and drops the Ctrl-Z."
                   : "`repair` drops the Ctrl-Z and what cannot be a record.");
}

}  // namespace

std::vector<std::string> list_rows(const FileHealth& h, bool tsv)
{
    std::vector<std::string> rows;
    std::size_t width = 4;
    for (std::size_t r = 0; r < h.game.records; ++r)
        width = std::max(width, escape_bytes(record_name(h.game.record(r))).size());
    for (std::size_t r = 0; r < h.game.records; ++r) {
        const unsigned char* rec = h.game.record(r);
        const std::string name = escape_bytes(record_name(rec));
        const char sex = static_cast<char>(rec[offsetof(person, sex)]);
        const bool placeholder = std::binary_search(h.placeholders.begin(), h.placeholders.end(), r);
        const char* kind = placeholder ? "placeholder" : has_name_end(rec) ? "caller" : "nameless";
        if (tsv) {
            rows.push_back(number(r + 1) + "\t" + name + "\t" + (sex ? escape_bytes({&sex, 1}) : "") +
                           "\t" + age_text(rec) + "\t" + kind);
            continue;
        }
        std::string row = padded(number(r + 1), 6, true) + "  " + padded(name, width, false) + "  " +
                          padded(sex_text(sex), 4, true) + "  " + padded(age_text(rec), 6, true);
        if (placeholder)
            row += "  (placeholder)";
        else if (!has_name_end(rec))
            row += "  (no end to the name: never found)";
        rows.push_back(row);
    }
    if (tsv)
        return rows;
    if (!rows.empty())
        rows.insert(rows.begin(), padded("#", 6, true) + "  " + padded("name", width, false) +
                                      "  " + padded("sex", 4, true) + "  " + padded("age", 6, true));
    std::string total = count(h.game.records, "record", "records");
    if (!h.placeholders.empty())
        total += " (" + count(h.placeholders.size(), "placeholder", "placeholders") + ")";
    rows.push_back(total);
    if (h.game.tail)
        rows.push_back("and an incomplete record of " + count(h.game.tail, "byte", "bytes") +
                       " at the end: see `vantrellis-players check`");
    if (h.game.hidden)
        rows.push_back("and " + count(h.game.hidden, "byte", "bytes") +
                       " after a Ctrl-Z that the game never reads: see `vantrellis-players check`");
    return rows;
}

std::vector<std::string> verdict(const FileHealth& h, std::string_view path)
{
    std::vector<std::string> lines;
    const GameView& g = h.game;
    lines.push_back(std::string(path) + ": " + count(h.size, "byte", "bytes") + ", " +
                    count(g.records, "whole record", "whole records") + " as the game reads it.");
    std::size_t problems = 0;
    const auto problem = [&](const std::string& text) {
        lines.push_back("- " + text);
        ++problems;
    };
    if (g.lone_crs)
        problem(lone_cr_text(h));
    if (g.marked) {
        if (const std::string text = mark_text(h); !text.empty())
            problem(text);
    } else if (g.tail) {
        problem(torn_tail_text(h));
    }
    if (!h.nameless.empty())
        problem(count(h.nameless.size(), "record", "records") +
                " the game can never find, as the name has no end (no NUL in its 81 bytes): "
                "record " + record_numbers(h.nameless) + ".  `repair` drops them.");
    if (!h.repeated.empty()) {
        std::string list;
        for (std::size_t i = 0; i < h.repeated.size() && i < listed_at_most; ++i)
            list += (i ? "; " : "") + quoted(h.repeated[i].name) + " in records " +
                    record_numbers(h.repeated[i].records);
        if (h.repeated.size() > listed_at_most)
            list += "; and " + number(h.repeated.size() - listed_at_most) + " more";
        problem(count(h.repeated.size(), "name is", "names are") +
                " stored more than once (the game finds the first; the others are never read): " +
                list + ".  `remove NAME` forgets every copy; the caller is stored once on the "
                "next call.");
    }
    if (g.marked && g.hidden == 0 && g.tail == 0)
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

std::vector<std::string> repair_plan_lines(const FileHealth& h, const Repair& r)
{
    std::vector<std::string> lines;
    lines.push_back("The repaired file holds " + count(r.kept, "whole record", "whole records") +
                    " as they were written (the game reads " + number(h.game.records) + " now):");
    if (!r.found_again.empty())
        lines.push_back("- the game finds again " + count(r.found_again.size(), "name", "names") +
                        " it cannot find now (out of place or hidden): " +
                        quoted_names(r.found_again) + ".");
    for (const ClearedFields& c : r.cleared)
        lines.push_back("- record " + number(c.record + 1) + " (" + quoted(c.name) + ") held a " +
                        "byte the file cannot hold (0x0D or 0x1A): " + field_names(c.fields) +
                        " set to 0.");
    for (const DroppedRecord& d : r.nameless)
        lines.push_back("- drops record " + number(d.record + 1) +
                        ": its name has no end, so the game can never find it.");
    for (const DroppedRecord& d : r.bad_names)
        lines.push_back("- drops record " + number(d.record + 1) + " (" + quoted(d.name) +
                        "): its name holds a byte the file cannot hold (0x0D or 0x1A).");
    if (r.torn)
        lines.push_back("- drops the incomplete record of " + count(r.torn, "byte", "bytes") +
                        " at byte " + number(r.torn_at) + ".");
    if (r.marks)
        lines.push_back("- drops " + count(r.marks, "Ctrl-Z (0x1A) end mark", "Ctrl-Z (0x1A) end marks") +
                        ".");
    if (!h.repeated.empty())
        lines.push_back("- keeps every copy of the names stored more than once (`remove NAME` "
                        "forgets them).");
    return lines;
}

std::vector<std::string> removal_lines(const Removal& removal, const std::string& name)
{
    return {"Forgets " + quoted(name) + ": " +
            count(removal.removed.size(), "record", "records") + " (record " +
            record_numbers(removal.removed) + ")."};
}

}  // namespace vantrellis
