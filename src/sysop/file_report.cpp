/*
 * Turns what was found in a player file into the lines the sysop reads: the end of a listing, a
 * verdict, a repair plan and a removal notice. The functions take finished results (Assessment,
 * Repair, Removal) and return strings without line ends; none of them opens or changes a file.
 * Small helpers build counts, quoted names and shortened lists, the damage texts join these into
 * sentences, and the public functions choose which sentences apply and in what order. Record
 * indexes are 0-based in the data and gain one only as they become text, while byte positions are
 * printed as they were counted.
 */
#include "sysop/file_report.h"

#include "files/escape.h"

#include <cstddef>
#include <string>


namespace vantrellis {
namespace {

std::string number(std::size_t n) { return std::to_string(n); }

// Names come from the file's raw bytes, so they pass through escape_bytes before they reach a
// line. `high` decides whether bytes from 0x80 up stay as they are or are escaped too.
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
    // Only 1 takes the singular, so nothing found reads "0 records". The two forms may carry a
    // verb, as "name is" and "names are" do in the verdict.
    return number(n) + " " + (n == 1 ? one : many);
}

// Needed by more_records, where a parameter called count hides the function of that name.
std::string count_more(std::size_t n) { return count(n, "more record", "more records"); }

// The first few as `shown` shows each, "3, 7, 9", then "and N more".
template <typename T, typename Shown>
std::string listed(const Listed<T>& list, Shown shown)
{
    // `first` stops at listed_at_most while `count` goes on, so their difference is what was left
    // out: 12 items give ten and then " and 2 more". An empty list gives an empty string. `shown`
    // must return a std::string, or the joining below would add two pointers.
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
    // Both are unsigned, so `count` must be larger than `listed`, or the difference wraps to a
    // huge number. Callers test this first.
    return "- and " + count_more(count - listed) + " " + what;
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
    // `fields` is a set of bits, and names come out in the table's order whatever the bits'
    // values. No known bit set gives an empty string.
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
    // A `shifted_from` that is not below `written` means the first lone CR lies in the incomplete
    // last record, which has no number or name to quote. With 5 records written, 4 gives "record
    // 5" and 5 gives the other wording.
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
    // The tail's beginning is quoted up to its first NUL, or whole when it has none, and at most
    // 80 bytes of it. That cut can fall inside a multi-byte character, so high bytes are escaped
    // here. The tail must be shorter than person_size for the subtraction below: a tail of 100
    // bytes needs 774 zero bytes.
    const std::size_t tail = f.tail.size();
    const std::size_t nul = f.tail.find('\0');
    const std::string name = f.tail.substr(0, nul == std::string::npos ? tail : nul);
    return "The file ends in an incomplete record of " + count(tail, "byte", "bytes") +
           " (beginning " + quoted(name.substr(0, 80), HighBytes::escaped) + ").  Where the file can be locked, the "
           "next new caller's run fills it out with " + count(person_size - tail, "zero byte", "zero bytes") +
           " to a whole record and stores the caller after it.  `repair` drops it instead.";
}

std::string mark_text(const ScanFacts& f)
{
    // An end mark right after whole records is no damage. The empty string tells verdict to count
    // no problem; it adds a line of its own about the mark later.
    if (f.end == EndAsRead::end_mark)
        return "";
    if (f.after_mark == 0)
        return "The file's last byte is a Ctrl-Z (0x1A), after an incomplete record of " +
               count(f.tail.size(), "byte", "bytes") + ": the game stops reading there and stores no "
               "new caller while it is there.  `repair` drops both.";
    // May be zero although bytes follow the mark, when they make up no whole record; the closing
    // advice then promises no records back.
    const std::size_t behind = f.behind_mark;
    return "A Ctrl-Z (0x1A) at byte " + number(f.mark_at) + " hides the " +
           count(f.after_mark, "byte", "bytes") + " after it (" +
           count(behind, "whole record", "whole records") +
           "): the game never reads them, and stores no new caller while it is there.  " +
           (behind ? "`repair` brings those records back and drops the Ctrl-Z."
                   : "`repair` drops the Ctrl-Z and what cannot be a record.");
}

}  // namespace

std::vector<std::string> listing_end(const Assessment& health)
{
    const ScanFacts& f = health.facts;
    std::string total = count(f.records, "record", "records");
    // The placeholders are already part of the total, so they stand in brackets: "3 records (1
    // placeholder)".
    if (health.placeholders > 0)
        total += " (" + count(health.placeholders, "placeholder", "placeholders") + ")";
    std::vector<std::string> lines{total};
    // The tail and the bytes after a mark are tested separately, as one file can have both. A file
    // with neither gets the total line alone.
    if (!f.tail.empty())
        lines.push_back("and an incomplete record of " + count(f.tail.size(), "byte", "bytes") +
                        " at the end: see `vantrellis-players check`");
    if (f.after_mark)
        lines.push_back("and " + count(f.after_mark, "byte", "bytes") +
                        " after a Ctrl-Z that the game never reads: see `vantrellis-players check`");
    return lines;
}

std::vector<std::string> verdict(const Assessment& h, std::string_view path)
{
    std::vector<std::string> lines;
    const ScanFacts& f = h.facts;
    lines.push_back(escape_bytes(path) + ": " + count(f.size, "byte", "bytes") + ", " +
                    count(f.records, "whole record", "whole records") + " as the game reads it.");
    std::size_t problems = 0;
    // Adds the line and raises the count together, so the closing "Not healthy" number matches the
    // "- " lines above it.
    const auto problem = [&](const std::string& text) {
        lines.push_back("- " + text);
        ++problems;
    };
    if (f.lone_crs)
        problem(lone_cr_text(f));
    // The mark is looked at before the tail because the tail's text says the next new caller's run
    // fills it out, which does not happen while a mark stops the game after an incomplete record.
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
        std::string list;
        // Names are parted by semicolons because the record numbers of each already use commas.
        // `repeated` holds only the first few names while repeated_count counts them all, so 12
        // names show ten and "; and 2 more".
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
    // Added outside `problem`, so a file with this mark can still be called healthy.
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

std::vector<std::string> repair_plan_lines(const Assessment& h, const Repair& r)
{
    std::vector<std::string> lines;
    // What is dropped is described from the repair's own facts; what the game reads now, and the
    // repeated names, come from the assessment `h`.
    const ScanFacts& f = r.facts;
    lines.push_back("The repaired file holds " + count(r.kept, "whole record", "whole records") +
                    " as they were written (the game reads " + number(h.facts.records) + " now):");
    if (r.found_again.count > 0)
        lines.push_back("- the game finds again " + count(r.found_again.count, "name", "names") +
                        " it cannot find now (out of place, or behind a Ctrl-Z): " +
                        quoted_names(r.found_again) + ".");
    // Each kind of change below gets one line for each of its first few records, then one line for
    // the rest. The test before more_records keeps its subtraction above zero.
    for (const ClearedFields& c : r.cleared.first)
        lines.push_back("- record " + number(c.record + 1) + " (" + quoted(c.name) + ") held a " +
                        "byte the file cannot hold (0x0D or 0x1A): " + field_names(c.fields) +
                        " set to 0.");
    if (r.cleared.count > r.cleared.first.size())
        lines.push_back(more_records(r.cleared.count, r.cleared.first.size(),
                                     "with such a byte: those fields set to 0."));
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
    // `torn` is a length in bytes, and zero means there is no incomplete record to drop.
    if (f.torn)
        lines.push_back("- drops the incomplete record of " + count(f.torn, "byte", "bytes") +
                        " at byte " + number(f.torn_at) + ".");
    if (f.marks)
        lines.push_back("- drops " + count(f.marks, "Ctrl-Z (0x1A) end mark", "Ctrl-Z (0x1A) end marks") +
                        ".");
    if (h.repeated_count > 0)
        lines.push_back("- keeps every copy of the names stored more than once (`remove NAME` "
                        "forgets them).");
    return lines;
}

std::vector<std::string> removal_lines(const Removal& removal, const std::string& name)
{
    // Indexes 2 and 6 under the name Ann read: Forgets "Ann": 2 records (record 3, 7). Past the
    // first few, the bracket ends in "and N more" while the count before it stays complete.
    return {"Forgets " + quoted(name) + ": " +
            count(removal.removed.count, "record", "records") + " (record " +
            record_numbers(removal.removed) + ")."};
}

}  // namespace vantrellis
