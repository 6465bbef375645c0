// Any bytes as a player file, searched for a name taken from the input,
// against a plain model of the byte rules (both decoders, every way) and
// the search; and any record without CR and Ctrl-Z written and read back
// unchanged.
#include "store/data_file.h"
#include "sysop/file_health.h"
#include "sysop/file_rewrite.h"
#include "sysop/file_scan.h"
#include "records/person.h"
#include "records/text_codec.h"
#include "records/text_codec_paths.h"
#include "../support/in_place_decode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

using vantrellis::person;
using vantrellis::person_size;

namespace {

// The byte rules one byte at a time.
std::string model_decode(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i)
        if (data[i] != 0x0D)
            out += static_cast<char>(data[i]);
    return out;
}

// skip_text's rules one byte at a time.
vantrellis::Skipped model_skip(const std::uint8_t* data, std::size_t size, std::size_t want)
{
    std::size_t got = 0, i = 0;
    for (; i < size && got < want; ++i) {
        if (data[i] == 0x1A)
            return {i, got, true};
        if (data[i] != 0x0D)
            ++got;
    }
    return {i, got, false};
}

void check_decode(const std::uint8_t* data, std::size_t size)
{
    std::string buf(reinterpret_cast<const char*>(data), size);
    const auto d = vantrellis::testing::decode_in_place(reinterpret_cast<unsigned char*>(buf.data()), size);
    if (std::memchr(buf.data(), 0x0D, d.length))
        std::abort();
    const std::string model = model_decode(data, size);
    if (buf.substr(0, d.length) != model)
        std::abort();
    // Decoded into another buffer, of exactly the room it is given, by
    // every way this processor runs: what decoding in place gives, the
    // bytes read unchanged.
    std::vector<vantrellis::DecodePath> ways(vantrellis::decode_paths().begin(),
                                             vantrellis::decode_paths().end());
    ways.push_back({"decode_text_into", vantrellis::decode_text_into, vantrellis::skip_text});
    const std::vector<unsigned char> read(data, data + size);
    for (const vantrellis::DecodePath& way : ways) {
        const std::vector<unsigned char> in = read;
        std::vector<unsigned char> out(size);
        const auto into = way.decode(in.data(), size, out.data());
        if (into.length != d.length || into.ended != d.ended || into.used != d.used ||
            (d.length > 0 && std::memcmp(out.data(), buf.data(), d.length) != 0) ||
            in != read)
            std::abort();
        // Passed over without decoding: as many bytes as hold the text
        // wanted, by the same rules.
        const std::size_t text = model.size();
        for (const std::size_t want : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                       std::size_t{65}, person_size, text / 2, text, text + 1}) {
            const auto s = way.skip(in.data(), size, want);
            const auto m = model_skip(data, size, want);
            if (s.used != m.used || s.length != m.length || s.ended != m.ended)
                std::abort();
        }
    }
}

void check_round_trip(const std::uint8_t* data, std::size_t size)
{
    if (size < person_size)
        return;
    person p;
    std::memcpy(&p, data, person_size);
    if (!vantrellis::storable(p))
        return;
    unsigned char encoded[2 * person_size];
    const std::size_t n = vantrellis::encode_text(p.bytes(), person_size, encoded);
    unsigned char decoded[2 * person_size];
    const auto d = vantrellis::decode_text_into(encoded, n, decoded);
    if (d.length != person_size || std::memcmp(decoded, &p, person_size) != 0)
        std::abort();
}

void check_search(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // First byte: name length (0..80); then the name; the rest is the file.
    const std::size_t name_len = std::min<std::size_t>(data[0] % 81, size - 1);
    std::string name(reinterpret_cast<const char*>(data + 1), name_len);
    name = name.substr(0, std::strlen(name.c_str()));
    const std::uint8_t* file = data + 1 + name_len;
    const std::size_t file_size = size - 1 - name_len;

    const int fd = memfd_create("corvane.dat", 0);
    if (fd < 0 || write(fd, file, file_size) != static_cast<ssize_t>(file_size))
        std::abort();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    person before;
    std::memset(&before, 0x5A, sizeof before);
    person p = before;
    vantrellis::DataFile df;
    if (!df.opendatafile(path, "r"))
        std::abort();
    const int found = df.findperson(name.c_str(), p);
    const vantrellis::SearchResult seen = df.seen();
    df.closedatafile();
    close(fd);

    // The model: whole records in order, the first exact name wins; else
    // the last whole record, with a torn tail over its front.
    const std::string decoded = model_decode(file, file_size);
    person want = before;
    int want_found = 0;
    std::size_t at = 0;
    for (; at + person_size <= decoded.size(); at += person_size) {
        std::memcpy(&want, decoded.data() + at, person_size);
        if (std::memcmp(want.name, name.c_str(), name.size() + 1) == 0) {
            want_found = 1;
            break;
        }
    }
    if (!want_found)
        std::memcpy(&want, decoded.data() + at, decoded.size() - at);
    if (found != want_found || std::memcmp(&p, &want, sizeof p) != 0)
        std::abort();

    // Where a new record would go: after whole records at the real end,
    // after an incomplete one (completed first), or in place of a 0x1A
    // that is the file's only one and its last byte.
    if (found)
        return;
    using vantrellis::EndAsRead;
    const void* mark = std::memchr(file, 0x1A, file_size);
    EndAsRead end = EndAsRead::hidden;
    std::size_t torn = 0;
    if (!mark) {
        torn = decoded.size() - at;
        end = torn == 0 ? EndAsRead::whole : EndAsRead::torn;
    } else if (static_cast<const std::uint8_t*>(mark) == file + file_size - 1 &&
               at == decoded.size()) {
        end = EndAsRead::end_mark;
    }
    if (seen.end != end || (end == EndAsRead::torn && seen.torn_bytes != torn) ||
        (end != EndAsRead::hidden && seen.size != file_size))
        std::abort();
}

// The first record the game reads, whole.
struct FirstRecord final : vantrellis::ScanVisitor {
    std::string name;
    bool any = false;
    void game_record(std::size_t index, const unsigned char* record) override
    {
        if (index == 0) {
            name = vantrellis::record_name(record);
            any = true;
        }
    }
};

// The sysop tool's repair of any bytes gives a file the game reads as whole
// records, each found by its name, that needs no second repair; a removal
// from a whole file takes out whole records only.  Either, stopped at the
// last whole record and taken up from there (as under the exclusive lock),
// gives the bytes one reading gives.
void check_repair(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrellis;
    const std::string file(reinterpret_cast<const char*>(data), size);
    MemorySource source(file);
    const Assessment health = assess(source);
    StringSink out;
    const Repair repaired = repair(source, health, out);
    const ScanStart resume{repaired.facts.whole_end, repaired.facts.written,
                           repaired.facts.written};
    StringSink rest;
    repair(source, health, rest, resume);
    if (!rest.bytes_.empty())
        std::abort();  // nothing after the last whole record is a record
    if (repair_needed(health)) {
        const Assessment after = assess(out.bytes_);
        if (!after.facts.whole() || after.facts.marked || after.nameless.count != 0 ||
            after.facts.records != repaired.kept || repair_needed(after))
            std::abort();
    } else if (!health.facts.whole()) {
        std::abort();
    }
    FirstRecord first_record;
    scan(source, first_record);
    if (health.facts.whole() && first_record.any && first_record.name.size() <= 80) {
        StringSink whole;
        const Removal r = remove_named(source, first_record.name, whole);
        const Assessment left = assess(whole.bytes_);
        if (r.removed.count == 0 || !left.facts.whole() ||
            left.facts.records != health.facts.records - r.removed.count)
            std::abort();
        StringSink parts;
        const Removal upto = remove_named(source, first_record.name, parts, {}, false);
        remove_named(source, first_record.name, parts,
                     {upto.facts.whole_end, upto.facts.written, upto.facts.written}, true);
        if (parts.bytes_ != whole.bytes_)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_decode(data, size);
    check_round_trip(data, size);
    check_search(data, size);
    check_repair(data, size);
    return 0;
}
