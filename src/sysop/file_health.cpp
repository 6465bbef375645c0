#include "sysop/file_health.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace vantrellis {
namespace {

constexpr std::size_t name_field = sizeof(person::name);

bool control_byte(unsigned char c) { return (c >= 0x01 && c <= 0x1F) || c == 0x7F; }

}  // namespace

std::string record_name(const unsigned char* record)
{
    const void* nul = std::memchr(record, 0, name_field);
    const std::size_t n =
        nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - record) : name_field;
    return std::string(reinterpret_cast<const char*>(record), n);
}

bool has_name_end(const unsigned char* record) { return std::memchr(record, 0, name_field); }

bool is_placeholder(const unsigned char* record)
{
    person p;
    setplaceholder(p);
    return std::memcmp(record, p.bytes(), person_size) == 0;
}

bool looks_like_player_file(const WrittenView& written)
{
    const std::string& b = written.bytes;
    if (b.empty())
        return true;
    const std::size_t head = b.size() < name_field ? b.size() : name_field;
    const std::size_t nul = b.find('\0');
    if (nul == std::string::npos && head == name_field)
        return false;
    const std::size_t name_end = nul < head ? nul : head;
    for (std::size_t i = 0; i < name_end; ++i)
        if (control_byte(static_cast<unsigned char>(b[i])))
            return false;
    std::size_t named = 0;
    for (std::size_t r = 0; r < written.records(); ++r)
        named += has_name_end(written.record(r)) ? 1 : 0;
    return 2 * named >= written.records();
}

std::size_t FileHealth::records_behind_mark() const
{
    std::size_t n = 0;
    for (const std::size_t start : written.starts)
        n += game.marked && start > game.mark_at ? 1 : 0;
    return n;
}

FileHealth assess(std::string_view file)
{
    FileHealth h;
    h.size = file.size();
    h.game = read_as_the_game(file);
    h.written = read_as_written(file);

    std::map<std::string, std::vector<std::size_t>> by_name;
    for (std::size_t r = 0; r < h.game.records; ++r) {
        const unsigned char* rec = h.game.record(r);
        if (is_placeholder(rec))
            h.placeholders.push_back(r);
        if (!has_name_end(rec))
            h.nameless.push_back(r);
        else
            by_name[record_name(rec)].push_back(r);
    }
    for (auto& [name, records] : by_name)
        if (records.size() > 1)
            h.repeated.push_back({name, records});
    std::sort(h.repeated.begin(), h.repeated.end(),
              [](const RepeatedName& a, const RepeatedName& b) { return a.records[0] < b.records[0]; });

    if (h.game.lone_crs > 0) {
        // The record it lies in: the last one that began before it.
        const WrittenView& w = h.written;
        const std::size_t cr = h.game.first_lone_cr;
        const auto after = std::upper_bound(w.starts.begin(), w.starts.end(), cr);
        h.shifted_from = after == w.starts.begin() ? 0 : static_cast<std::size_t>(after - w.starts.begin()) - 1;
        if (w.torn > 0 && w.torn_at <= cr)
            h.shifted_from = w.records();
    }
    return h;
}

}  // namespace vantrellis
