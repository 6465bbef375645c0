/*
 * Reads a whole file held in memory in two ways, as the game decodes it and as its writers laid it
 * out, and maps the game's records back to file offsets when the two agree on every byte.
 */
#include "sysop/file_views.h"

#include "records/text_codec.h"

#include <cstring>

namespace vantrellis {

GameView read_as_the_game(std::string_view file)
{
    GameView v;
    v.decoded.assign(file);
    const Decoded d =
        decode_text(reinterpret_cast<unsigned char*>(v.decoded.data()), v.decoded.size());
    v.decoded.resize(d.length);
    v.records = d.length / person_size;
    v.tail = d.length % person_size;
    if (d.ended) {
        v.marked = true;
        v.mark_at = file.find(static_cast<char>(text_end_mark));
        v.hidden = file.size() - v.mark_at - 1;
    }
    // A 0x0D just before the mark or the file's end has no 0x0A to pair with and counts as lone:
    // in 41 0D 1A, read_end is 2 and the 0x0D at 1 is counted.
    const std::size_t read_end = v.marked ? v.mark_at : file.size();
    for (std::size_t i = 0; i < read_end; ++i) {
        if (file[i] == '\r' && (i + 1 == read_end || file[i + 1] != '\n')) {
            if (v.lone_crs++ == 0)
                v.first_lone_cr = i;
        }
    }
    return v;
}

WrittenView read_as_written(std::string_view file)
{
    WrittenView v;
    v.bytes.reserve(file.size());
    std::size_t in_record = 0;  // bytes of the record being gathered
    std::size_t start = 0;
    for (std::size_t i = 0; i < file.size();) {
        // Skipped before start is set, so a record's start lies after any marks in front of it.
        if (in_record == 0 && static_cast<unsigned char>(file[i]) == text_end_mark) {
            ++v.marks;
            ++i;
            continue;
        }
        if (in_record == 0)
            start = i;
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
            v.bytes += '\n';
            i += 2;
        } else {
            v.bytes += file[i];
            i += 1;
        }
        if (++in_record == person_size) {
            v.starts.push_back(start);
            in_record = 0;
        }
    }
    v.torn = in_record;
    v.torn_at = in_record ? start : 0;
    return v;
}

std::vector<std::size_t> record_spans(std::string_view file, const GameView& view)
{
    std::vector<std::size_t> spans;
    spans.reserve(view.records + 1);
    std::size_t at = 0;
    for (std::size_t r = 0; r < view.records; ++r) {
        spans.push_back(at);
        // Walks the file by decoded bytes: a record holding one 0x0A spans person_size + 1 bytes.
        // A last 0x1A stays outside the spans.
        for (std::size_t n = 0; n < person_size; ++n)
            at += file[at] == '\r' ? 2 : 1;  // no lone 0x0D: each is half of a 0x0D 0x0A
    }
    spans.push_back(at);
    return spans;
}

}  // namespace vantrellis
