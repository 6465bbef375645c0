#include "records/game_reader.h"

#include "records/text_codec.h"

#include <cerrno>
#include <cstring>

namespace vantrellis {

void GameReader::start(ByteSource& source, std::uint64_t offset, BlockHook* hook)
{
    source_ = &source;
    hook_ = hook;
    stop_ = Stop::reading;
    read_error_ = 0;
    offset_ = offset;
    mark_at_ = 0;
    delivered_ = false;
    data_ = read_;
    head_ = tail_ = carry_size;
}

void GameReader::carry_into(unsigned char* buffer)
{
    const std::size_t kept = delivered_ ? person_size : 0;
    const std::size_t held = tail_ - head_;
    std::memmove(buffer + carry_size - held - kept, data_ + head_ - kept, held + kept);
    data_ = buffer;
    head_ = carry_size - held;
    tail_ = carry_size;
}

bool GameReader::fill()
{
    // The game stops at the 0x1A; a hook is told the blocks after it too.
    while (tail_ - head_ < person_size)
        if ((stop_ != Stop::reading && !hook_) || !pull())
            return false;
    return true;
}

bool GameReader::pull()
{
    if (!source_ || stop_ == Stop::real_end || stop_ == Stop::read_failed)
        return false;
    carry_into(read_);
    unsigned char* const in = read_ + carry_size;
    const std::ptrdiff_t n = source_->read_at(in, block_size, offset_);
    if (n < 0) {
        // A read error counts as the end of the file, but not a real end;
        // after a 0x1A too, where only the hook still reads.
        stop_ = Stop::read_failed;
        read_error_ = errno;
        return false;
    }
    if (n == 0) {
        if (stop_ == Stop::reading)
            stop_ = Stop::real_end;
        return false;
    }
    const auto count = static_cast<std::size_t>(n);
    const std::uint64_t at = offset_;
    offset_ += count;
    bool plain = false;
    if (stop_ == Stop::reading) {
        const std::size_t run = plain_run(in, count);
        if (run == count) {
            plain = true;
            tail_ += count;
        } else {
            carry_into(decoded_);
            std::memcpy(decoded_ + tail_, in, run);
            const Decoded d = decode_text_into(in + run, count - run, decoded_ + tail_ + run);
            tail_ += run + d.length;
            if (d.ended) {
                stop_ = Stop::end_mark;
                mark_at_ = at + run + d.used;
            }
        }
    }
    if (hook_)
        hook_->block_read({in, count, at, plain, stop_ == Stop::end_mark, mark_at_});
    return true;
}

GameReader::End GameReader::end(std::size_t torn_bytes, std::uint64_t file_size) const
{
    switch (stop_) {
    case Stop::reading:
    case Stop::read_failed:
        break;
    case Stop::real_end:
        return {torn_bytes > 0 ? EndAsRead::torn : EndAsRead::whole, offset_};
    case Stop::end_mark:
        if (torn_bytes == 0 && mark_at_ + 1 == file_size)
            return {EndAsRead::end_mark, file_size};
        break;
    }
    return {};
}

}  // namespace vantrellis
