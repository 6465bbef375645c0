// The player data file: a plain run of 874-byte records under the text
// byte rules.  It is read in large blocks, and nothing here ever truncates
// or rewrites what is stored: the file is created only when it does not
// exist, and every write is one whole record appended at the end, or
// nothing.
#pragma once

#include "records/person.h"

#include <cstddef>

namespace vantrellis {

class DataFile {
public:
    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile() { closedatafile(); }

    // "r": open the existing file `path` for reading from its start, shared
    // with other readers until closed.
    // "w": create `path`, only if no entry of that name exists; an existing
    // file, even one that cannot be read, is never emptied.
    bool opendatafile(const char* path, const char* mode);
    // Reads the next record into `p`: 1 when all 874 bytes arrived, else 0
    // with the bytes that did arrive at the front of `p`.
    int readperson(person& p);
    // Appends `p` whole; a short write is undone.  Reports nothing.
    void writeperson(const person& p);
    void closedatafile();
    // Searches from the current position: 1 and the record in `p` when a
    // name matches; 0 when not (`p` then holds what the reads left).
    int findperson(const char* name, person& p);

    // After reading: the reads ended at the end of a whole record at the
    // real end of the file (no torn tail, no 0x1A hiding more, no error),
    // so a record appended now will be found by later searches.
    bool ended_cleanly() const { return at_real_end_ && head_ == tail_ && !torn_; }

private:
    // Moves undelivered bytes to the front and reads and decodes more
    // behind them; false when nothing more came.
    bool refill();

    int fd_ = -1;
    bool input_done_ = false;  // no more bytes will be delivered
    bool at_real_end_ = false; // ... because the file really ended
    bool torn_ = false;        // the last record read was incomplete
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

// Appends `p` to the existing file `path` (never creating it).  True when
// the whole record went in.
bool append_person(const char* path, const person& p);

// The record can be stored and read back unchanged: it holds no 0x0D and
// no 0x1A.
bool storable(const person& p);

}  // namespace vantrellis
