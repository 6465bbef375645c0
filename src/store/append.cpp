#include "store/append.h"

#include "files/file_calls.h"
#include "files/retry.h"

#include "store/data_file.h"
#include "records/file_lock.h"
#include "store/record_write.h"
#include "records/text_codec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

constexpr const char* lock_busy = "locked by another program for all of a node's wait";
const char* const not_whole =
    "it does not read as whole records to its end (see vantrellis-players check)";
constexpr const char* cannot_open = "cannot open it for writing";
// A directory is named as the kernel names one opened for writing.
constexpr OpenWords storing{cannot_open, {cannot_open, EISDIR}, {"not a regular file"},
                            {lock_busy}, {"replaced again and again while the node waited"}};

// One write of `count` bytes at `at`, as write_at_end makes at the end:
// true when it took them all; what a short one left is the caller's to
// undo.
bool write_at(int fd, const unsigned char* bytes, std::size_t count, off_t at)
{
    return retry_on_eintr([&] { return file_calls().pwrite(fd, bytes, count, at); }) ==
           static_cast<ssize_t>(count);
}

// The locked file `fd` as it stands now, for the caller `name`.
SearchResult judge(int fd, const struct stat& st, const SearchResult& seen, const char* name)
{
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const bool same = file_id(st) == seen.file;
    // Under the lock no node is halfway through a write, so a file unchanged
    // since the search is as the search judged it; a search that saw bytes
    // after a 0x1A may have met a mark being written over, and looks again.
    if (same && size == seen.size && seen.end != EndAsRead::hidden)
        return seen;
    // Nodes only add after the last whole record the search read: what
    // lies from there on is read again on its own.  Another file in place,
    // or a file cut shorter than that, is read from its start.
    const std::uint64_t from = same && size >= seen.whole_end ? seen.whole_end : 0;
    DataFile df;
    SearchResult now;
    if (df.read_locked(fd, from)) {
        person scratch{};
        const int found = df.findperson(name, scratch);
        now = df.seen();
        now.found = found != 0;
    }
    return now;
}

bool complete_then_append(int fd, const SearchResult& now, const unsigned char* encoded,
                          std::size_t length, off_t size_before)
{
    unsigned char out[3 * person_size];
    const std::size_t padding = person_size - now.torn_bytes;
    std::memset(out, 0, padding);
    std::memcpy(out + padding, encoded, length);
    return write_at_end(fd, out, padding + length, size_before, true);
}

// The record goes where the final 0x1A is: all but its first byte after
// the mark, then the first byte over it, so that until the whole record
// is in, the file is as it was.
bool replace_end_mark(int fd, const unsigned char* encoded, std::size_t length, off_t size_before)
{
    const FileCalls& calls = file_calls();
    const off_t mark = size_before - 1;
    unsigned char last = 0;
    if (calls.pread(fd, &last, 1, mark) != 1 || last != text_end_mark)
        return false;
    const int flags = calls.fcntl(fd, F_GETFL, 0);
    if (flags < 0 || calls.fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0)
        return false;
    if (write_at(fd, encoded + 1, length - 1, size_before) &&
        write_at(fd, encoded, 1, mark))
        return true;
    if (calls.ftruncate(fd, size_before) != 0) {
        // Nothing more can be done; the record stays torn.
    }
    return false;
}

bool append_judged(const char* path, const SearchResult& seen, const person& p, Failure& why)
{
    OpenFile opened;
    if (!open_locked(path, O_RDWR | O_APPEND, storing, opened)) {
        why = opened.failure;
        return false;
    }
    const int fd = opened.fd;
    const bool locked = opened.lock == Lock::held;
    const struct stat& st = opened.st;
    const person record = storable_form(p);
    const SearchResult now = judge(fd, st, seen, record.name);
    unsigned char encoded[2 * person_size];
    const std::size_t length = encode_text(record.bytes(), person_size, encoded);
    bool stored = false;
    errno = 0;
    if (!now.found) {
        switch (now.end) {
        case EndAsRead::whole:
            stored = write_at_end(fd, encoded, length, st.st_size, locked);
            break;
        case EndAsRead::torn:
            stored = locked && complete_then_append(fd, now, encoded, length, st.st_size);
            break;
        case EndAsRead::end_mark:
            stored = locked && replace_end_mark(fd, encoded, length, st.st_size);
            break;
        case EndAsRead::hidden:
            break;
        }
        if (!stored) {
            if (now.end == EndAsRead::hidden)
                why = {not_whole};
            else if (now.end != EndAsRead::whole && !locked)
                why = {"its damaged end is mended only under a lock, and the file system does "
                       "not lock",
                       opened.lock_error};
            else
                why = errno != 0 ? Failure{"cannot write", errno}
                                 : Failure{"only part of the record could be written "
                                             "(a full disk, or a file size limit?)"};
        }
    }
    file_calls().close(fd);
    return stored;
}

}  // namespace

Failure why_not_storable(const SearchResult& seen, const Failure& open_failure)
{
    if (seen.lock_busy)
        return {lock_busy};
    if (seen.end != EndAsRead::hidden)
        return {};
    if (seen.file.inode == 0)
        return open_failure.why ? open_failure : Failure{cannot_open_or_create};
    return {not_whole};
}

bool append_new_caller(const char* path, const SearchResult& seen, const person& p,
                       Failure* not_stored)
{
    Failure why;
    const bool stored = append_judged(path, seen, p, why);
    if (not_stored)
        *not_stored = why;
    return stored;
}

}  // namespace vantrellis
