#include "store/data_file.h"

#include "files/file_calls.h"
#include "files/retry.h"
#include "store/record_write.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {

namespace {

// A directory is named as the kernel names one where a file is wanted.
constexpr OpenWords reading{cannot_open_or_create,
                            {cannot_open_or_create, EISDIR},
                            {"cannot open or create it: not a regular file"},
                            {},
                            {}};

}  // namespace

bool DataFile::opendatafile(const char* path, const char* mode)
{
    closedatafile();
    int fd;
    if (mode[0] == 'r') {
        OpenFile opened;
        fd = open_regular(path, O_RDONLY, reading, opened) ? opened.fd : -1;
        open_failure_ = opened.failure;
    } else {
        fd = file_calls().open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
        open_failure_ = fd < 0 ? Failure{cannot_open_or_create, errno} : Failure{};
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
    if (file_calls().lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0)
        return false;
    start(fd);
    owns_fd_ = false;
    created_ = false;
    locked_ = true;
    lock_ = Lock::held;
    reader_.start(reads_, from);
    return true;
}

void DataFile::start(int fd)
{
    fd_ = fd;
    placeholder_end_ = 0;
    locked_ = false;
    lock_ = Lock::unsupported;
    torn_bytes_ = 0;
    rest_taken_ = false;
    reader_.start(reads_);
}

void DataFile::closedatafile()
{
    if (fd_ >= 0 && owns_fd_)
        file_calls().close(fd_);
    fd_ = -1;
}

std::ptrdiff_t DataFile::Reads::read_at(unsigned char* out, std::size_t count, std::uint64_t)
{
    return retry_on_eintr([&] { return file_calls().read(file_.fd_, out, count); });
}

int DataFile::readperson(person& p)
{
    if (fd_ < 0)
        return 0;
    if (const unsigned char* record = reader_.next()) {
        std::memcpy(p.bytes(), record, person_size);
        torn_bytes_ = 0;
        return 1;
    }
    // The incomplete record's bytes, delivered once.
    const std::string_view rest = rest_taken_ ? std::string_view{} : reader_.rest();
    rest_taken_ = true;
    if (!rest.empty())
        std::memcpy(p.bytes(), rest.data(), rest.size());
    torn_bytes_ = rest.size();
    return 0;
}

int DataFile::findperson(const char* name, person& p)
{
    if (fd_ < 0)
        return 0;
    const std::size_t name_length = std::strlen(name);
    // Records are compared where they lie in the buffer; only the one the
    // search ends on is copied into `p`.
    if (const unsigned char* record = reader_.find(name, name_length)) {
        std::memcpy(p.bytes(), record, person_size);
        return 1;
    }
    if (const unsigned char* last = reader_.last())
        std::memcpy(p.bytes(), last, person_size);
    return readperson(p);  // the torn tail, if any, lands at the front of p
}

SearchResult DataFile::seen() const
{
    SearchResult s;
    struct stat st;
    if (fd_ < 0 || file_calls().fstat(fd_, &st) != 0)
        return s;
    s.file = file_id(st);
    s.lock_busy = locked_ && lock_ == Lock::busy;
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    if (created_) {
        s.end = EndAsRead::whole;
        s.size = s.whole_end = placeholder_end_;
        return s;
    }
    if (!rest_taken_ && !reader_.rest().empty())  // not all delivered
        return s;
    const GameReader::End end = reader_.end(torn_bytes_, file_size);
    s.end = end.end;
    s.size = end.size;
    if (end.end == EndAsRead::torn)
        s.torn_bytes = torn_bytes_;
    s.whole_end = whole_end();
    return s;
}

std::uint64_t DataFile::whole_end() const
{
    const std::uint64_t stop =
        reader_.stop() == GameReader::Stop::end_mark ? reader_.mark_at() : reader_.offset();
    // The incomplete record's bytes lie just before where the reads
    // stopped, with any 0x0D the reading dropped among them: counted back
    // from there, they give where it begins.
    std::size_t left = torn_bytes_;
    unsigned char block[1024];
    for (std::uint64_t end = stop; left > 0;) {
        const std::size_t n = end < sizeof block ? static_cast<std::size_t>(end) : sizeof block;
        const off_t at = static_cast<off_t>(end - n);
        if (n == 0 || retry_on_eintr([&] { return file_calls().pread(fd_, block, n, at); }) !=
                          static_cast<ssize_t>(n))
            return 0;  // read all again under the lock
        for (std::size_t i = n; i-- > 0;)
            if (block[i] != 0x0D && --left == 0)
                return end - n + i;
        end -= n;
    }
    return stop;
}

void DataFile::writeperson(const person& p)
{
    if (fd_ < 0)
        return;
    if (!locked_) {
        locked_ = true;
        lock_ = lock_within(fd_);
    }
    if (lock_ == Lock::busy)
        return;
    // The placeholder of a file this run made: when it went in first,
    // under the lock, what the judging before a store reads begins after
    // it; else the whole file is read then.
    struct stat before;
    const bool first = file_calls().fstat(fd_, &before) == 0 && before.st_size == 0;
    struct stat after;
    if (append_record(fd_, p, lock_ == Lock::held) && first && lock_ == Lock::held &&
        file_calls().fstat(fd_, &after) == 0)
        placeholder_end_ = static_cast<std::uint64_t>(after.st_size);
}

}  // namespace vantrellis
