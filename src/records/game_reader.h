// The game's reading of the player file: blocks pulled from a byte source,
// the byte rules applied, whole records out, and how the reading ended.
// The game's search is a loop over its records; so is the sysop's tool,
// which also looks at each block as it was read, through a hook (the rules
// never change those bytes: decoding goes to a buffer of the reader's own).
#pragma once

#include "records/byte_source.h"
#include "records/person.h"
#include "records/store_rule.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrellis {

// A block of the file as it was read.
struct ReadBlock {
    const unsigned char* bytes;
    std::size_t count;
    std::uint64_t at;  // where it lies in the file
    bool plain;        // it holds no 0x0D and no 0x1A: delivered as read
    // The 0x1A that ended the text, once the reading has met it (in this
    // block or one before).
    bool marked;
    std::uint64_t mark_at;
};

// Told each block as read, before the records it completes are delivered.
class BlockHook {
public:
    virtual ~BlockHook() = default;
    virtual void block_read(const ReadBlock& block) = 0;
};

class GameReader {
public:
    GameReader() = default;
    GameReader(const GameReader&) = delete;
    GameReader& operator=(const GameReader&) = delete;

    // Why the reading ended, once it has.
    enum class Stop {
        reading,      // more may come
        real_end,     // the file ended
        read_failed,  // a read failed: what lies past it is unknown
        end_mark,     // a 0x1A ended the text
    };

    // Starts again on `source`, the next bytes being those at `offset`.
    // With a hook, blocks are read on after a 0x1A ends the text, to the
    // end of the file, for the hook; nothing more is delivered.  The bytes
    // before `plain_to` are known to hold no 0x0D and no 0x1A (an earlier
    // reading found them plain, and nodes only append, or store over a
    // last 0x1A): they are taken as read, without a look.
    void start(ByteSource& source, std::uint64_t offset = 0, BlockHook* hook = nullptr,
               std::uint64_t plain_to = 0);

    // The next whole record, or null when there is none: the reading has
    // ended, and stop() says how.  A record stays where it is until the
    // next call.
    const unsigned char* next()
    {
        if (tail_ - head_ < person_size && !fill())
            return nullptr;
        const unsigned char* record = data_ + head_;
        head_ += person_size;
        delivered_ = true;
        return record;
    }
    // The next record whose name field matches `name` (as name_matches
    // has it), the records before it passed over as next() would deliver
    // them; null when there is none, as from next().  In a block that holds
    // CRs the records passed over are not decoded: only their names are
    // looked at, and the last of them decoded, for last().
    const unsigned char* find(const char* name, std::size_t name_length);
    // The last record next() or find() gave or passed over, kept through
    // the reads after it; null before the first.
    const unsigned char* last() const { return delivered_ ? data_ + head_ - person_size : nullptr; }
    // The bytes after the last record delivered, too few for a whole one
    // yet; once the reading has ended, the incomplete record it ends in.
    std::string_view rest() const
    {
        return {reinterpret_cast<const char*>(data_ + head_), tail_ - head_};
    }

    Stop stop() const { return stop_; }
    // The errno of the read that failed (Stop::read_failed), else 0.
    int read_error() const { return read_error_; }
    // File bytes read so far, and where the 0x1A that ended the text is.
    std::uint64_t offset() const { return offset_; }
    std::uint64_t mark_at() const { return mark_at_; }

    // Where a new record goes, once every byte was delivered, the last
    // `torn_bytes` of them an incomplete record, in a file that is now
    // `file_size` bytes long; and the size that judgement holds for.
    struct End {
        EndAsRead end = EndAsRead::hidden;
        std::uint64_t size = 0;
    };
    End end(std::size_t torn_bytes, std::uint64_t file_size) const;

private:
    // Pulls blocks until a whole record is held; false when none will be.
    bool fill();
    // A name being looked for, and what comparing the records with it
    // needs.
    struct Wanted {
        const char* name;
        std::size_t length;
    };
    // Reads the next block and decodes it behind the bytes not yet
    // delivered; false when no byte came (the end, or a failed read).
    // With a name wanted, a block holding CRs is passed over up to the
    // first record of that name, as pass_over says.
    bool pull(const Wanted* wanted = nullptr);
    // The records of a block of `count` bytes read at `in`, which holds
    // CRs, passed over up to the first that bears the name: that one and
    // the rest of the block decoded behind the bytes not yet delivered,
    // or, when none does, only the last record passed over and the
    // incomplete one after it, where decoding the whole block puts them.
    void pass_over(const unsigned char* in, std::size_t count, std::uint64_t at, const Wanted& wanted);
    // Decodes the block's bytes from `from` on behind `tail_`: a full
    // decoding's end, or its 0x1A.
    void decode_rest(const unsigned char* in, std::size_t from, std::size_t count, std::uint64_t at);
    // Puts the bytes not yet delivered (less than a record), and the last
    // record delivered before them, at the end of `buffer`'s carry area,
    // just in front of its block.
    void carry_into(unsigned char* buffer);

    ByteSource* source_ = nullptr;
    BlockHook* hook_ = nullptr;
    Stop stop_ = Stop::reading;
    int read_error_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t mark_at_ = 0;
    std::uint64_t plain_to_ = 0;
    bool delivered_ = false;  // a record was delivered: it lies just before head_
    // A block lands after the carry area of read_; when it holds no 0x0D
    // and no 0x1A, records are delivered from there, the part of one left
    // from the block before just in front of it.  Any other block is
    // decoded into decoded_, behind that part.
    static constexpr std::size_t carry_size = 4096;  // one page: the block after it is aligned too
    static_assert(carry_size >= 2 * person_size);
#ifdef VANTRELLIS_READ_BLOCK
    // The fuzz build reads in small blocks, so that its short inputs
    // cross block ends in every way a large file does.
    static constexpr std::size_t block_size = VANTRELLIS_READ_BLOCK;
#else
    static constexpr std::size_t block_size = std::size_t{128} * 1024;
#endif
    const unsigned char* data_ = read_;  // decoded bytes not yet delivered: [head_, tail_)
    std::size_t head_ = carry_size;
    std::size_t tail_ = carry_size;
    alignas(4096) unsigned char read_[carry_size + block_size];
    alignas(4096) unsigned char decoded_[carry_size + block_size];
};

}  // namespace vantrellis
