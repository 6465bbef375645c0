#include "records/game_reader.h"

#include "records/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantrellis {

void GameReader::start(ByteSource& source, std::uint64_t offset, BlockHook* hook,
                       std::uint64_t plain_to)
{
    plain_to_ = plain_to;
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

const unsigned char* GameReader::find(const char* name, std::size_t name_length)
{
    const Wanted wanted{name, name_length};
    for (;;) {
        while (tail_ - head_ >= person_size) {
            const unsigned char* record = next();
            if (name_matches(record, name, name_length))
                return record;
        }
        if ((stop_ != Stop::reading && !hook_) || !pull(hook_ ? nullptr : &wanted))
            return nullptr;
    }
}

namespace {

// Whether the text from the start of `in` (a whole record's bytes, CRs
// among them) begins with `name` and its NUL, as name_matches asks of the
// decoded record.
bool text_names(const unsigned char* in, std::size_t count, const char* name,
                std::size_t name_length)
{
    if (name_length >= sizeof(person::name))
        return false;
    std::size_t k = 0;
    for (std::size_t i = 0; i < count && k <= name_length; ++i) {
        if (in[i] == 0x0D)
            continue;
        if (in[i] != static_cast<unsigned char>(name[k]))
            return false;
        ++k;
    }
    return k == name_length + 1;
}

}  // namespace

void GameReader::decode_rest(const unsigned char* in, std::size_t from, std::size_t count,
                             std::uint64_t at)
{
    const Decoded d = decode_text_into(in + from, count - from, decoded_ + tail_);
    tail_ += d.length;
    if (d.ended) {
        stop_ = Stop::end_mark;
        mark_at_ = at + from + d.used;
    }
}

void GameReader::pass_over(const unsigned char* in, std::size_t count, std::uint64_t at,
                           const Wanted& wanted)
{
    carry_into(decoded_);
    // Block text positions count from decoded_ + carry_size, where a full
    // decoding puts the block's first text byte.
    std::size_t read = 0;  // input bytes passed
    std::size_t text = 0;  // text bytes among them
    const std::size_t held = tail_ - head_;
    if (held > 0) {
        // The record begun in the block before, completed and compared
        // where it lies.
        const Skipped s = skip_text(in, count, person_size - held);
        if (s.length < person_size - held) {
            decode_rest(in, 0, count, at);
            return;
        }
        decode_text_into(in, s.used, decoded_ + carry_size);
        if (name_matches(data_ + head_, wanted.name, wanted.length)) {
            tail_ = carry_size + s.length;
            decode_rest(in, s.used, count, at);
            return;
        }
        delivered_ = true;
        read = s.used;
        text = s.length;
    }
    std::size_t last_read = 0, last_text = 0;  // the last record passed in this block
    bool passed = false;
    for (;;) {
        const Skipped s = skip_text(in + read, count - read, person_size);
        if (s.length < person_size) {
            // The incomplete record the block ends in (or the text, at a
            // 0x1A), and before it the last record passed.
            if (passed)
                decode_text_into(in + last_read, read - last_read, decoded_ + carry_size + last_text);
            decode_text_into(in + read, s.used, decoded_ + carry_size + text);
            head_ = carry_size + text;
            tail_ = head_ + s.length;
            if (s.ended) {
                stop_ = Stop::end_mark;
                mark_at_ = at + read + s.used;
            }
            return;
        }
        if (text_names(in + read, s.used, wanted.name, wanted.length)) {
            head_ = tail_ = carry_size + text;
            decode_rest(in, read, count, at);
            return;
        }
        last_read = read;
        last_text = text;
        passed = true;
        delivered_ = true;
        read += s.used;
        text += person_size;
    }
}

bool GameReader::pull(const Wanted* wanted)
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
        // Up to plain_to_ the block is known plain; only the rest is looked at.
        const std::size_t known =
            plain_to_ > at ? static_cast<std::size_t>(std::min<std::uint64_t>(plain_to_ - at, count)) : 0;
        const std::size_t run = known + plain_run(in + known, count - known);
        if (run == count) {
            plain = true;
            tail_ += count;
        } else if (wanted) {
            pass_over(in, count, at, *wanted);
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
