#include "records/game_reader.h"

#include "records/text_codec.h"

#include <cstring>

namespace vantrellis {

void GameReader::start(std::uint64_t offset)
{
    stop_ = Stop::reading;
    offset_ = offset;
    mark_at_ = 0;
    head_ = tail_ = carry_size;
}

unsigned char* GameReader::space()
{
    const std::size_t held = tail_ - head_;  // less than a record
    std::memmove(buffer_ + carry_size - held, buffer_ + head_, held);
    head_ = carry_size - held;
    tail_ = carry_size;
    return buffer_ + tail_;
}

void GameReader::filled(std::size_t count)
{
    const Decoded d = decode_text(buffer_ + tail_, count);
    tail_ += d.length;
    if (d.ended) {
        stop_ = Stop::end_mark;
        mark_at_ = offset_ + d.used;
    }
    offset_ += count;
}

GameReader::End GameReader::end(std::size_t torn_bytes, std::uint64_t file_size) const
{
    switch (stop_) {
    case Stop::reading:
    case Stop::read_failed:
        break;
    case Stop::real_end:
        return {torn_bytes > 0 ? FileEnd::torn : FileEnd::whole, offset_};
    case Stop::end_mark:
        if (torn_bytes == 0 && mark_at_ + 1 == file_size)
            return {FileEnd::end_mark, file_size};
        break;
    }
    return {};
}

}  // namespace vantrellis
