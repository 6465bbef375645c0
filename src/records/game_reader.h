// The game's reading of the player file: file bytes in, in blocks, the byte
// rules applied, whole records out, and how the reading ended.  The search
// reads the file through it; so does the sysop's tool, over its own blocks,
// to learn what the game reads and where a new caller would go.
#pragma once

#include "records/person.h"
#include "records/store_rule.h"

#include <cstddef>
#include <cstdint>

namespace vantrellis {

class GameReader {
public:
    // Why no more bytes will be delivered, once none will.
    enum class Stop {
        reading,      // more may come
        real_end,     // the file ended
        read_failed,  // a read failed: what lies past it is unknown
        end_mark,     // a 0x1A ended the text
    };

    // Starts again, the next bytes being those at `offset` in the file.
    void start(std::uint64_t offset = 0);

    // Where the next bytes read from the file go, and how many fit; the
    // bytes not yet delivered move to the front first.
    unsigned char* space();
    std::size_t room() const { return sizeof buffer_ - tail_; }
    // `count` bytes were read into space(): they are decoded.
    void filled(std::size_t count);
    // The reads ended: at the file's end, or in a failed read.
    void ended(bool failed) { stop_ = failed ? Stop::read_failed : Stop::real_end; }

    Stop stop() const { return stop_; }
    bool done() const { return stop_ != Stop::reading; }
    // Decoded bytes not yet delivered; at least person_size means a whole
    // record is there.
    std::size_t held() const { return tail_ - head_; }
    const unsigned char* front() const { return buffer_ + head_; }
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
        FileEnd end = FileEnd::hidden;
        std::uint64_t size = 0;
    };
    End end(std::size_t torn_bytes, std::uint64_t file_size) const;

private:
    Stop stop_ = Stop::reading;
    std::uint64_t offset_ = 0;
    std::uint64_t mark_at_ = 0;
    // Reads go to the page-aligned block after the carry area; the part of
    // a record left from the block before moves to the end of the carry
    // area, just in front of it.
    static constexpr std::size_t carry_size = 4096;  // one page: the block after it is aligned too
#ifdef VANTRELLIS_READ_BLOCK
    // The fuzz build reads in small blocks, so that its short inputs
    // cross block ends in every way a large file does.
    static constexpr std::size_t block_size = VANTRELLIS_READ_BLOCK;
#else
    static constexpr std::size_t block_size = std::size_t{128} * 1024;
#endif
    std::size_t head_ = carry_size;  // decoded bytes not yet delivered: [head_, tail_)
    std::size_t tail_ = carry_size;
    alignas(4096) unsigned char buffer_[carry_size + block_size];
};

}  // namespace vantrellis
