/*
 * Reads and appends player records through one descriptor, with reader_ holding the bytes between
 * the file and the callers. Opening, or read_locked on a descriptor the caller has locked, resets
 * the state; readperson and findperson then draw on refill, and seen reports how that reading
 * ended. The first search or write asks for the lock, once per opening, and later calls go by that
 * answer.
 */
#include "records/data_file.h"

#include "files/retry.h"
#include "records/record_write.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {

bool DataFile::opendatafile(const char* path, const char* mode)
{
    closedatafile();
    int fd;
    if (mode[0] == 'r') {
        // O_NONBLOCK keeps the open from hanging on a FIFO; the fstat after it then turns away all
        // but regular files.
        fd = calls_.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
        struct stat st;
        if (fd >= 0 && (calls_.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            calls_.close(fd);
            fd = -1;
        }
    } else {
        // O_EXCL makes creation fail when the name exists, so stored records are never emptied.
        fd = calls_.open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        return false;
    start(fd);
    owns_fd_ = true;
    created_ = mode[0] != 'r';
    return true;
}

bool DataFile::read_locked(int fd, std::uint64_t from)
{
    closedatafile();
    if (calls_.lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0)
        return false;
    start(fd);
    // The descriptor stays the caller's, so closedatafile only forgets it; with the lock marked as
    // held, findperson does not ask again.
    owns_fd_ = false;
    created_ = false;
    locked_ = true;
    lock_ = Lock::held;
    reader_.start(from);
    return true;
}

void DataFile::start(int fd)
{
    fd_ = fd;
    locked_ = false;
    lock_ = Lock::unsupported;
    torn_ = false;
    torn_bytes_ = 0;
    reader_.start();
}

void DataFile::closedatafile()
{
    if (fd_ >= 0 && owns_fd_)
        calls_.close(fd_);
    fd_ = -1;
}

bool DataFile::refill()
{
    if (reader_.done())
        return false;
    for (;;) {
        unsigned char* space = reader_.space();
        const std::size_t held = reader_.held();
        const ssize_t n =
            retry_on_eintr([&] { return calls_.read(fd_, space, reader_.room()); });
        if (n <= 0) {
            // A read error counts as the end of the file, but not a real end.
            reader_.ended(n < 0);
            return false;
        }
        reader_.filled(static_cast<std::size_t>(n));
        // Bytes read need not add to the bytes held, so the loop goes on until some do or the
        // reader is done.
        if (reader_.held() > held)
            return true;
        if (reader_.done())
            return false;
    }
}

int DataFile::readperson(person& p)
{
    if (fd_ < 0)
        return 0;
    while (reader_.held() < person_size && refill()) {
    }
    const std::size_t got = reader_.held() < person_size ? reader_.held() : person_size;
    std::memcpy(p.bytes(), reader_.front(), got);
    reader_.take(got);
    // With 300 bytes left, those 300 go to the front of `p`, torn_bytes_ becomes 300 and the
    // result is 0; a clean end, with 0 bytes, is not torn.
    torn_ = got > 0 && got < person_size;
    torn_bytes_ = torn_ ? got : 0;
    return got == person_size ? 1 : 0;
}

int DataFile::findperson(const char* name, person& p)
{
    if (fd_ < 0)
        return 0;
    if (!locked_) {
        locked_ = true;
        lock_ = lock_within(fd_, LOCK_SH, calls_);
    }
    const std::size_t name_length = std::strlen(name);
    // Records are compared where they lie in the buffer; only the one the
    // search ends on is copied into `p`.
    for (;;) {
        const unsigned char* last = nullptr;
        while (const unsigned char* record = reader_.next_record()) {
            if (name_matches(record, name, name_length)) {
                std::memcpy(p.bytes(), record, person_size);
                return 1;
            }
            last = record;
        }
        // Without a match `p` must end up as if each record had been read into it, so the last one
        // passed over is copied before refill reuses the buffer.
        if (last)
            std::memcpy(p.bytes(), last, person_size);
        if (!refill())
            break;
    }
    return readperson(p);  // the torn tail, if any, lands at the front of p
}

FileSeen DataFile::seen() const
{
    FileSeen s;
    struct stat st;
    if (fd_ < 0 || calls_.fstat(fd_, &st) != 0)
        return s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.lock_busy = locked_ && lock_ == Lock::busy;
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    if (created_) {
        s.end = FileEnd::whole;
        s.size = file_size;
        return s;
    }
    // Bytes still held mean the end is not yet known; only the file's identity and the lock result
    // are filled in.
    if (reader_.held() != 0)  // not all delivered
        return s;
    const GameReader::End end = reader_.end(torn_bytes_, file_size);
    s.end = end.end;
    s.size = end.size;
    if (end.end == FileEnd::torn)
        s.torn_bytes = torn_bytes_;
    return s;
}

void DataFile::writeperson(const person& p)
{
    if (fd_ < 0)
        return;
    if (!locked_) {
        locked_ = true;
        lock_ = lock_within(fd_, LOCK_EX, calls_);
    }
    // A busy lock means nothing is written; where locks are unsupported the append still goes
    // ahead, told that no lock is held.
    if (lock_ != Lock::busy)
        append_record(fd_, p, lock_ == Lock::held, calls_);
}

}  // namespace vantrellis
