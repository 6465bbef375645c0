// The player data file: a plain run of 874-byte records under the text
// byte rules.  It is read in large blocks, and nothing here ever truncates
// or rewrites what is stored: the file is created only when it does not
// exist, and every write adds one whole record at the end, or nothing (see
// records/append.h for the two damaged ends a record may complete).
#pragma once

#include "records/file_calls.h"
#include "records/file_lock.h"
#include "records/person.h"
#include "records/store_rule.h"

#include <cstddef>
#include <cstdint>

namespace vantrellis {

// The player file's path, "corvane/corvane.dat", each part found ignoring
// letter case (old installs bring "CORVANE.DAT"); the directory is the one
// given, or "corvane" in the current directory when `data_dir` is null.
// False, with `out` empty, when the path does not fit.
bool find_player_file(const char* data_dir, char* out, std::size_t capacity);

class DataFile {
public:
    explicit DataFile(const FileCalls& calls = FileCalls{}) : calls_(calls) {}
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile() { closedatafile(); }

    // "r": open the existing file `path` for reading from its start.
    // "w": create `path`, only if no entry of that name exists; an existing
    // file, even one that cannot be read, is never emptied.
    bool opendatafile(const char* path, const char* mode);
    // Reads the locked file `fd` from byte `from` on, the lock being the
    // caller's; `fd` itself stays open.
    bool read_locked(int fd, std::uint64_t from);
    // Reads the next record into `p`: 1 when all 874 bytes arrived, else 0
    // with the bytes that did arrive at the front of `p`.
    int readperson(person& p);
    // Appends `p` whole; a short write is undone.  Reports nothing.
    void writeperson(const person& p);
    // Closing gives up the lock as well.
    void closedatafile();
    // Searches from the current position: 1 and the record in `p` when a
    // name matches; 0 when not (`p` then holds what the reads left).  The
    // search shares the file with other readers, keeping out appends; it
    // waits for that at most lock_wait, then searches unlocked.
    int findperson(const char* name, person& p);

    // How the reads so far ended, the file's size and which file it is;
    // `found` is left false.
    FileSeen seen() const;

private:
    // Moves undelivered bytes to the front and reads and decodes more
    // behind them; false when nothing more came.
    bool refill();
    void start(int fd);

    FileCalls calls_;
    int fd_ = -1;
    bool owns_fd_ = true;
    bool created_ = false;
    bool locked_ = false;       // the lock was asked for
    Lock lock_ = Lock::unsupported;
    // Why no more bytes will be delivered, once none will.
    enum class Stop {
        reading,      // more may come
        real_end,     // the file ended
        read_failed,  // a read failed: what lies past it is unknown
        end_mark,     // a 0x1A ended the text
    };
    Stop stop_ = Stop::reading;
    bool torn_ = false;         // the last record read was incomplete
    std::size_t torn_bytes_ = 0;
    std::uint64_t offset_ = 0;  // file bytes read so far
    std::uint64_t mark_at_ = 0; // where the 0x1A is in the file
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
