// The game's reading of the player file: blocks pulled from a byte source,
// the byte rules applied, whole records out, and how the reading ended.
// The game's search is a loop over it; so is the sysop's tool, which also
// looks at each block as it was read (the rules never change those bytes:
// decoding goes to a buffer of the reader's own).
#pragma once

#include "records/byte_source.h"
#include "records/person.h"
#include "records/store_rule.h"

#include <cstddef>
#include <cstdint>

namespace vantrellis {

class GameReader {
public:
    GameReader() = default;
    GameReader(const GameReader&) = delete;
    GameReader& operator=(const GameReader&) = delete;

    // Why no more bytes will be delivered, once none will.
    enum class Stop {
        reading,      // more may come
        real_end,     // the file ended
        read_failed,  // a read failed: what lies past it is unknown
        end_mark,     // a 0x1A ended the text
    };

    // Starts again on `source`, the next bytes being those at `offset`.
    void start(ByteSource& source, std::uint64_t offset = 0);

    // Reads the next block and decodes it behind the bytes not yet
    // delivered; false when no byte came (the end, or a failed read).
    // Once a 0x1A has ended the text, blocks are still read, for block(),
    // but nothing more is delivered; the game stops pulling at done().
    bool pull();

    // The block the last pull read, as read, and where it lies in the file.
    const unsigned char* block() const { return read_ + carry_size; }
    std::size_t block_count() const { return block_count_; }
    std::uint64_t block_at() const { return offset_ - block_count_; }
    // The last block held no 0x0D and no 0x1A: it was delivered as read.
    bool block_plain() const { return plain_; }

    Stop stop() const { return stop_; }
    bool done() const { return stop_ != Stop::reading; }
    // Decoded bytes not yet delivered; at least person_size means a whole
    // record is there.
    std::size_t held() const { return tail_ - head_; }
    const unsigned char* front() const { return data_ + head_; }
    // Delivers `count` bytes from the front.
    void take(std::size_t count) { head_ += count; }
    // The next whole record, delivered; null when less than one is held.
    const unsigned char* next_record()
    {
        if (held() < person_size)
            return nullptr;
        const unsigned char* record = front();
        head_ += person_size;
        return record;
    }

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
    // Puts the bytes not yet delivered (less than a record) at the end of
    // `buffer`'s carry area, just in front of its block.
    void carry_into(unsigned char* buffer);

    ByteSource* source_ = nullptr;
    Stop stop_ = Stop::reading;
    std::uint64_t offset_ = 0;
    std::uint64_t mark_at_ = 0;
    std::size_t block_count_ = 0;
    bool plain_ = false;
    // A block lands after the carry area of read_; when it holds no 0x0D
    // and no 0x1A, records are delivered from there, the part of one left
    // from the block before just in front of it.  Any other block is
    // decoded into decoded_, behind that part.
    static constexpr std::size_t carry_size = 4096;  // one page: the block after it is aligned too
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
