#include "records/data_file.h"

#include "records/text_codec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// The sysop's tool replaces the file with a new one under this lock; a
// record appended to the old one after that would be lost with it.
bool replaced_since_open(int fd, const char* path)
{
    struct stat open_file, in_place;
    return ::fstat(fd, &open_file) == 0 && ::stat(path, &in_place) == 0 &&
           (open_file.st_dev != in_place.st_dev || open_file.st_ino != in_place.st_ino);
}

enum class Appended { whole, not_whole, file_replaced };

// One whole record at the end of `fd` (opened for appending), or nothing:
// other nodes append under the same lock, and a short write is cut back.
// With `path`, nothing is written when the file there is no longer `fd`'s.
Appended append_record(int fd, const person& p, const char* path = nullptr)
{
    unsigned char encoded[2 * person_size];
    const std::size_t length = encode_text(p.bytes(), person_size, encoded);
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    if (path && replaced_since_open(fd, path)) {
        if (locked)
            ::flock(fd, LOCK_UN);
        return Appended::file_replaced;
    }
    struct stat before;
    bool whole = false;
    if (::fstat(fd, &before) == 0) {
        ssize_t n;
        do
            n = ::write(fd, encoded, length);
        while (n < 0 && errno == EINTR);
        whole = n == static_cast<ssize_t>(length);
        if (!whole && n > 0) {
            // Only our own torn bytes go: the file is cut back to where it was.
            if (::ftruncate(fd, before.st_size) != 0) {
                // Nothing more can be done; the record stays torn.
            }
        }
    }
    if (locked)
        ::flock(fd, LOCK_UN);
    return whole ? Appended::whole : Appended::not_whole;
}

}  // namespace

bool DataFile::opendatafile(const char* path, const char* mode)
{
    closedatafile();
    int fd;
    if (mode[0] == 'r') {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    } else {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        return false;
    // Readers share a lock that appends take alone, so a search never sees
    // half of a record another node is appending.  Without locks (some
    // network file systems) the game goes on unlocked.
    if (mode[0] == 'r')
        ::flock(fd, LOCK_SH);
    fd_ = fd;
    input_done_ = at_real_end_ = torn_ = false;
    head_ = tail_ = carry_size;
    return true;
}

void DataFile::closedatafile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool DataFile::refill()
{
    if (input_done_)
        return false;
    const std::size_t held = tail_ - head_;  // less than a record
    std::memmove(buffer_ + carry_size - held, buffer_ + head_, held);
    head_ = carry_size - held;
    tail_ = carry_size;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_ + tail_, sizeof buffer_ - tail_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read error counts as the end of the file, but not a real end.
            input_done_ = true;
            at_real_end_ = n == 0;
            return false;
        }
        const Decoded d = decode_text(buffer_ + tail_, static_cast<std::size_t>(n));
        tail_ += d.length;
        if (d.ended)
            input_done_ = true;
        if (d.length > 0)
            return true;
        if (input_done_)
            return false;
    }
}

int DataFile::readperson(person& p)
{
    if (fd_ < 0)
        return 0;
    while (tail_ - head_ < person_size && refill()) {
    }
    const std::size_t got = tail_ - head_ < person_size ? tail_ - head_ : person_size;
    std::memcpy(p.bytes(), buffer_ + head_, got);
    head_ += got;
    torn_ = got > 0 && got < person_size;
    return got == person_size ? 1 : 0;
}

int DataFile::findperson(const char* name, person& p)
{
    if (fd_ < 0)
        return 0;
    const std::size_t name_length = std::strlen(name);
    // Records are compared where they lie in the buffer; only the one the
    // search ends on is copied into `p`.
    for (;;) {
        const unsigned char* last = nullptr;
        while (tail_ - head_ >= person_size) {
            const unsigned char* record = buffer_ + head_;
            head_ += person_size;
            if (name_matches(record, name, name_length)) {
                std::memcpy(p.bytes(), record, person_size);
                return 1;
            }
            last = record;
        }
        if (last)
            std::memcpy(p.bytes(), last, person_size);
        if (!refill())
            break;
    }
    return readperson(p);  // the torn tail, if any, lands at the front of p
}

void DataFile::writeperson(const person& p)
{
    if (fd_ >= 0)
        append_record(fd_, p);
}

bool append_person(const char* path, const person& p)
{
    // A file replaced between the open and the lock is opened again; a few
    // times at most, as each replacement is a sysop's command.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        struct stat st;
        const Appended a = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                               ? append_record(fd, p, path)
                               : Appended::not_whole;
        ::close(fd);
        if (a != Appended::file_replaced)
            return a == Appended::whole;
    }
    return false;
}

bool storable(const person& p)
{
    return !std::memchr(p.bytes(), 0x0D, person_size) &&
           !std::memchr(p.bytes(), text_end_mark, person_size);
}

}  // namespace vantrellis
