/*
 * Turns blocks of the file into one continuous run of decoded bytes, so that a record split
 * between two blocks comes out whole. After start, the caller alternates pull with taking records;
 * each pull moves the undelivered rest in front of the new bytes, and end judges the outcome once
 * all is delivered.
 */
#include "records/game_reader.h"

#include "records/text_codec.h"

#include <cstring>

namespace vantrellis {

void GameReader::start(ByteSource& source, std::uint64_t offset)
{
    source_ = &source;
    stop_ = Stop::reading;
    offset_ = offset;
    mark_at_ = 0;
    block_count_ = 0;
    plain_ = false;
    data_ = read_;
    head_ = tail_ = carry_size;
}

void GameReader::carry_into(unsigned char* buffer)
{
    const std::size_t held = tail_ - head_;
    // The caller must have drained what is held to at most carry_size, or head_ would wrap. Source
    // and target can overlap when data_ is already this buffer, hence memmove.
    std::memmove(buffer + carry_size - held, data_ + head_, held);
    data_ = buffer;
    head_ = carry_size - held;
    tail_ = carry_size;
}

bool GameReader::pull()
{
    if (!source_ || stop_ == Stop::real_end || stop_ == Stop::read_failed)
        return false;
    carry_into(read_);
    unsigned char* const in = read_ + carry_size;
    const std::ptrdiff_t n = source_->read_at(in, block_size, offset_);
    plain_ = false;
    if (n <= 0) {
        block_count_ = 0;
        // A read error counts as the end of the file, but not a real end.
        if (stop_ == Stop::reading)
            stop_ = n < 0 ? Stop::read_failed : Stop::real_end;
        return false;
    }
    const auto count = static_cast<std::size_t>(n);
    block_count_ = count;
    offset_ += count;
    if (stop_ != Stop::reading)
        return true;
    const std::size_t plain = plain_run(in, count);
    if (plain == count) {
        plain_ = true;
        tail_ += count;
        return true;
    }
    carry_into(decoded_);
    std::memcpy(decoded_ + tail_, in, plain);
    const Decoded d = decode_text_into(in + plain, count - plain, decoded_ + tail_ + plain);
    tail_ += plain + d.length;
    if (d.ended) {
        stop_ = Stop::end_mark;
        // offset_ is already past this block, so its start comes from block_at(). A block at
        // 131072 with 100 plain bytes and 20 more used puts the mark at 131192.
        mark_at_ = block_at() + plain + d.used;
    }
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
