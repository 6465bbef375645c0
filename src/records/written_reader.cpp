/*
 * Rebuilds person records from the file's bytes block by block, turning 0x0D 0x0A back into 0x0A
 * and keeping a lone 0x0D as data. Blocks go to take in file order, then finish settles what is
 * left. A record reaches whole straight from the block, or is gathered by add and add_run in
 * record_ and raw_ until record_done hands it over. Counts and positions collect in the caller's
 * WrittenFacts, which looks_like_player_file judges.
 */
#include "records/written_reader.h"

#include "records/text_codec.h"

#include <algorithm>
#include <cstring>

namespace vantrellis {

WrittenReader::WrittenReader(WrittenFacts& facts, WrittenVisitor& visitor, std::uint64_t at,
                             std::size_t index)
    : f_(facts), visitor_(visitor), index_(index)
{
    f_.whole_end = at;
    // A record byte stands for at most two file bytes (0x0D 0x0A), so raw_ never outgrows this.
    raw_.reserve(2 * person_size);
}

// Blocks must adjoin: a 0x0D ending one block is settled by the first byte of the next and placed
// at `at - 1`. A record may span blocks, its start_ and partial bytes kept between calls.
void WrittenReader::take(const unsigned char* bytes, std::size_t count, std::uint64_t at,
                         bool plain)
{
    in_block_.clear();
    block_ = bytes;
    block_count_ = count;
    block_at_ = at;
    // A plain block holds no 0x1A: the game's, if any, lies after it.
    block_looked_ = plain;
    end_ = at + count;
    std::size_t i = 0;
    if (pending_cr_ && count > 0) {
        pending_cr_ = false;
        if (bytes[0] == '\n') {
            add('\n', "\r\n", 2);
            i = 1;
        } else {
            add_lone_cr(at - 1);
        }
    }
    while (i < count) {
        if (in_record_ == 0) {
            // Only between records does 0x1A count as a mark; inside one it is kept as an ordinary
            // byte.
            if (bytes[i] == text_end_mark) {
                ++f_.marks;
                visitor_.other_bytes({reinterpret_cast<const char*>(bytes + i), 1});
                ++i;
                continue;
            }
            start_ = at + i;
            // Most records hold no CR: their bytes in the file are the
            // record itself.
            if (count - i >= person_size &&
                (plain || !std::memchr(bytes + i, '\r', person_size))) {
                whole(bytes + i, {reinterpret_cast<const char*>(bytes + i), person_size});
                i += person_size;
                continue;
            }
        }
        if (bytes[i] != '\r') {
            // The bytes up to the next CR, or to the record's end.
            std::size_t run = std::min(count - i, person_size - in_record_);
            if (!plain)
                if (const void* cr = std::memchr(bytes + i, '\r', run))
                    run = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) -
                                                   (bytes + i));
            add_run(bytes + i, run);
            i += run;
        } else if (i + 1 < count) {
            if (bytes[i + 1] == '\n') {
                add('\n', "\r\n", 2);
                i += 2;
            } else {
                add_lone_cr(at + i);
                ++i;
            }
        } else {
            pending_cr_ = true;  // the next block says what it is
            ++i;
        }
    }
}

void WrittenReader::finish()
{
    // Settled before the totals, since this 0x0D may complete a record: with person_size - 1 bytes
    // held, written goes up by one and torn is 0. The last block must still be readable here, as
    // known_mark may search it.
    if (pending_cr_) {
        pending_cr_ = false;
        add_lone_cr(end_ - 1);
    }
    f_.written = index_;
    f_.torn = in_record_;
    f_.torn_at = in_record_ ? start_ : 0;
    if (in_record_ > 0) {
        note_head(record_, in_record_);
        visitor_.other_bytes(raw_);
    }
}

void WrittenReader::mark_at(std::uint64_t at)
{
    if (mark_at_ == UINT64_MAX)
        for (const std::uint64_t start : in_block_)
            f_.behind_mark += start > at ? 1 : 0;
    mark_at_ = at;
}

std::uint64_t WrittenReader::known_mark()
{
    // Searches a block at most once. With no mark found, UINT64_MAX puts every position before it.
    if (mark_at_ == UINT64_MAX && !block_looked_) {
        block_looked_ = true;
        if (const void* mark = std::memchr(block_, text_end_mark, block_count_))
            mark_at_ = block_at_ + static_cast<std::size_t>(
                                       static_cast<const unsigned char*>(mark) - block_);
    }
    return mark_at_;
}

void WrittenReader::add(unsigned char c, const char* raw, std::size_t raw_count)
{
    record_[in_record_++] = c;
    raw_.append(raw, raw_count);
    if (in_record_ == person_size)
        record_done();
}

// `count` must not exceed person_size - in_record_, or the copy overruns record_.
void WrittenReader::add_run(const unsigned char* run, std::size_t count)
{
    std::memcpy(record_ + in_record_, run, count);
    raw_.append(reinterpret_cast<const char*>(run), count);
    in_record_ += count;
    if (in_record_ == person_size)
        record_done();
}

void WrittenReader::record_done()
{
    // raw_ is cleared only afterwards, because whole measures it and passes on a view of it.
    whole(record_, raw_);
    raw_.clear();
    in_record_ = 0;
}

void WrittenReader::add_lone_cr(std::uint64_t at)
{
    // Noted before the byte is added: add may complete the record and advance index_, and
    // shifted_from must number the record holding this 0x0D.
    if (at < known_mark()) {
        if (f_.lone_crs++ == 0) {
            f_.first_lone_cr = at;
            f_.shifted_from = index_;
        }
    }
    add('\r', "\r", 1);
}

void WrittenReader::whole(const unsigned char* record, std::string_view raw)
{
    if (index_ == 0)
        note_head(record, person_size);
    f_.named += has_name_end(record) ? 1 : 0;
    // shifted_from starts at 0, so without the lone_crs test record 0 would match in a file with
    // no lone 0x0D.
    if (f_.lone_crs > 0 && f_.shifted_from == index_)
        f_.shifted_name = record_name(record);
    if (mark_at_ == UINT64_MAX && !block_looked_)
        in_block_.push_back(start_);  // judged once the game's 0x1A is known
    else
        f_.behind_mark += start_ > mark_at_ ? 1 : 0;
    // File bytes, not record bytes: a record holding three 0x0A ends person_size + 3 after start_.
    f_.whole_end = start_ + raw.size();
    visitor_.written_record({index_, start_, record, raw});
    ++index_;
}

void WrittenReader::note_head(const unsigned char* record, std::size_t count)
{
    if (f_.head.empty() && index_ == 0)
        f_.head.assign(reinterpret_cast<const char*>(record),
                       std::min(count, sizeof(person::name)));
}

namespace {

bool control_byte(unsigned char c) { return (c >= 0x01 && c <= 0x1F) || c == 0x7F; }

}  // namespace

bool looks_like_player_file(const WrittenFacts& f)
{
    if (f.written == 0 && f.torn == 0)
        return true;
    const std::string& head = f.head;
    const std::size_t nul = head.find('\0');
    // A full head without a NUL is too long for a name; a shorter one comes from a file that ends
    // early.
    if (nul == std::string::npos && head.size() == sizeof(person::name))
        return false;
    const std::size_t name_end = std::min(nul, head.size());
    for (std::size_t i = 0; i < name_end; ++i)
        if (control_byte(static_cast<unsigned char>(head[i])))
            return false;
    // Of three whole records two must be named (4 >= 3, but 2 < 3); with only a torn record, 0 >=
    // 0 passes.
    return 2 * f.named >= f.written;
}

}  // namespace vantrellis
