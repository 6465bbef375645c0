#include "records/data_file.h"

#include "files/find_name.h"
#include "files/retry.h"
#include "records/append.h"
#include "records/text_codec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {

bool find_player_file(const char* data_dir, char* out, std::size_t capacity)
{
    char dir[path_capacity];
    const bool found = (data_dir != nullptr || find_name(".", "corvane", dir, sizeof dir)) &&
                       find_name(data_dir != nullptr ? data_dir : dir, "corvane.dat", out, capacity);
    if (!found)
        out[0] = '\0';
    return found;
}

bool DataFile::opendatafile(const char* path, const char* mode)
{
    closedatafile();
    int fd;
    if (mode[0] == 'r') {
        fd = calls_.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
        struct stat st;
        if (fd >= 0 && (calls_.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            calls_.close(fd);
            fd = -1;
        }
    } else {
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
    owns_fd_ = false;
    created_ = false;
    locked_ = true;
    lock_ = Lock::held;
    offset_ = from;
    return true;
}

void DataFile::start(int fd)
{
    fd_ = fd;
    locked_ = false;
    lock_ = Lock::unsupported;
    stop_ = Stop::reading;
    torn_ = false;
    torn_bytes_ = 0;
    offset_ = mark_at_ = 0;
    head_ = tail_ = carry_size;
}

void DataFile::closedatafile()
{
    if (fd_ >= 0 && owns_fd_)
        calls_.close(fd_);
    fd_ = -1;
}

bool DataFile::refill()
{
    if (stop_ != Stop::reading)
        return false;
    const std::size_t held = tail_ - head_;  // less than a record
    std::memmove(buffer_ + carry_size - held, buffer_ + head_, held);
    head_ = carry_size - held;
    tail_ = carry_size;
    for (;;) {
        const ssize_t n = retry_on_eintr(
            [this] { return calls_.read(fd_, buffer_ + tail_, sizeof buffer_ - tail_); });
        if (n <= 0) {
            // A read error counts as the end of the file, but not a real end.
            stop_ = n == 0 ? Stop::real_end : Stop::read_failed;
            return false;
        }
        const Decoded d = decode_text(buffer_ + tail_, static_cast<std::size_t>(n));
        tail_ += d.length;
        if (d.ended) {
            stop_ = Stop::end_mark;
            mark_at_ = offset_ + d.used;
        }
        offset_ += static_cast<std::size_t>(n);
        if (d.length > 0)
            return true;
        if (stop_ != Stop::reading)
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
    if (head_ != tail_)  // not all delivered
        return s;
    switch (stop_) {
    case Stop::reading:
    case Stop::read_failed:
        break;
    case Stop::real_end:
        s.end = torn_ ? FileEnd::torn : FileEnd::whole;
        s.torn_bytes = torn_bytes_;
        s.size = offset_;
        break;
    case Stop::end_mark:
        if (!torn_ && mark_at_ + 1 == file_size) {
            s.end = FileEnd::end_mark;
            s.size = file_size;
        }
        break;
    }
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
    if (lock_ != Lock::busy)
        append_record(fd_, p, lock_ == Lock::held, calls_);
}

}  // namespace vantrellis
