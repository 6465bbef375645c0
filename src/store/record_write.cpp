/*
 * Encodes the record in memory first so that a single write call can carry it, and takes the
 * file's size beforehand for the undo.
 */
#include "store/record_write.h"

#include "files/file_calls.h"
#include "files/retry.h"
#include "records/text_codec.h"

#include <sys/stat.h>

namespace vantrellis {

bool write_at_end(int fd, const unsigned char* bytes, std::size_t count, off_t size_before,
                  bool locked)
{
    const FileCalls& calls = file_calls();
    const ssize_t n = retry_on_eintr([&] { return calls.write(fd, bytes, count); });
    if (n == static_cast<ssize_t>(count))
        return true;
    // A failed write gives -1 and leaves nothing to cut, so only a positive count is undone.
    if (n > 0 && locked && calls.ftruncate(fd, size_before) != 0) {
        // Nothing more can be done; the record stays torn.
    }
    return false;
}

bool append_record(int fd, const person& p, bool locked)
{
    // Twice the record size leaves room for each byte to become two.
    unsigned char encoded[2 * person_size];
    const std::size_t length = encode_text(p.bytes(), person_size, encoded);
    struct stat before;
    return file_calls().fstat(fd, &before) == 0 &&
           write_at_end(fd, encoded, length, before.st_size, locked);
}

}  // namespace vantrellis
