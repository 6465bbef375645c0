// The player data file: a plain run of 874-byte records under the text
// byte rules.  It is read in large blocks, and nothing here ever truncates
// or rewrites what is stored: the file is created only when it does not
// exist, and every write adds one whole record at the end, or nothing (the
// new caller's append completes the two damaged ends a record may follow).
#pragma once

#include "files/failure.h"
#include "records/file_lock.h"
#include "records/game_reader.h"
#include "records/person.h"
#include "records/store_rule.h"

#include <cstddef>
#include <cstdint>

namespace vantrellis {

// Said when the start-up has no player file open: neither the reading nor
// the creating open went, so of both (the last one's reason goes with it).
inline constexpr const char* cannot_open_or_create = "cannot open or create it";

class DataFile {
public:
    DataFile() = default;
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
    // search takes no lock: other nodes only append whole records (what
    // one of them has half written is judged again under the lock before a
    // record is stored), and a new file is put in place only by a rename.
    int findperson(const char* name, person& p);

    // How the reads so far ended, the file's size and which file it is;
    // `found` is left false.  A file this run created counts as read up to
    // the end of its placeholder, when that went in first; else up to its
    // start (another node appended before the placeholder), so that all of
    // it is read before a new caller is stored.
    SearchResult seen() const;
    // Why the last open failed; nothing when it did not.
    const Failure& open_failure() const { return open_failure_; }

private:
    // The game reads the file from where it stands, in order.
    class Reads final : public ByteSource {
    public:
        explicit Reads(const DataFile& file) : file_(file) {}
        std::ptrdiff_t read_at(unsigned char* out, std::size_t count, std::uint64_t offset) override;

    private:
        const DataFile& file_;
    };

    // Where the last whole record delivered ends in the file.
    std::uint64_t whole_end() const;
    void start(int fd);

    int fd_ = -1;
    bool owns_fd_ = true;
    bool created_ = false;
    std::uint64_t placeholder_end_ = 0;
    Failure open_failure_;
    bool locked_ = false;       // the lock was asked for
    Lock lock_ = Lock::unsupported;
    std::size_t torn_bytes_ = 0;  // of the last record read, when incomplete
    bool rest_taken_ = false;     // the reading ended, its incomplete record delivered
    Reads reads_{*this};
    GameReader reader_;
};

}  // namespace vantrellis
