// The in-process pieces: door-file parsing, the record codec (the read
// block decoded in place and into another buffer, beside a copy), the
// search per MB of player file, one walk command.
#include "console/console.h"
#include "door/door_file.h"
#include "mansion/walk.h"
#include "store/data_file.h"
#include "records/person.h"
#include "records/text_codec.h"
#include "records/text_codec_paths.h"
#include "support/in_place_decode.h"
#include "player_files.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace vantrellis {
namespace {

void ParseDoorFile(benchmark::State& state)
{
    const std::string file =
        "42\r\nAlice Smith\r\nAlice S\r\nAS\r\n30\r\nF\r\n  12.5\r\n12/21/26\r\n80\r\n24\r\n10\r\n"
        "20\r\n30\r\n1\r\n0\r\n3600\r\nC:\\GFILES\\\r\nC:\\DATA\r\nSYSOP.LOG\r\n38400\r\n2\r\n";
    CallerValues v;
    for (auto _ : state) {
        parse_door_info(reinterpret_cast<const unsigned char*>(file.data()), file.size(), v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(ParseDoorFile);

void EncodeRecord(benchmark::State& state)
{
    person p;
    setplaceholder(p);
    p.ans1[5] = '\n';
    unsigned char out[2 * person_size];
    for (auto _ : state)
        benchmark::DoNotOptimize(encode_text(p.bytes(), person_size, out));
    state.SetBytesProcessed(state.iterations() * static_cast<long>(person_size));
}
BENCHMARK(EncodeRecord);

// The argument of a block of records as callers write them.
constexpr long as_written = -1;

// A 128 KiB read block of records holding `breaks` line breaks each (stored
// as CR LF, as DOS-era files have them): none, a few, or nearly every byte
// of the free answers; or, for `as_written`, line breaks where callers put
// them.
std::string read_block(long breaks)
{
    std::string block;
    if (breaks == as_written) {
        std::uint64_t state = 7;
        for (long i = 0; block.size() < 128 * 1024; ++i)
            block += bench::written_record(state, i);
        return block.substr(0, 128 * 1024);
    }
    person p;
    setplaceholder(p);
    for (long i = 0; i < breaks; ++i)
        p.bytes()[146 + i * 726 / breaks] = '\n';
    unsigned char record[2 * person_size];
    const std::size_t length = encode_text(p.bytes(), person_size, record);
    while (block.size() < 128 * 1024)
        block.append(reinterpret_cast<const char*>(record), length);
    return block;
}

// What a decoder delivered, as a counter beside its timing ("digest": a
// 32-bit FNV-1a of the bytes delivered and the length), so that runs on
// other machines and of each way can be seen to decode alike.
void report_digest(benchmark::State& state, const unsigned char* out, const Decoded& d)
{
    std::uint32_t h = 2166136261u;
    auto mix = [&](unsigned char b) { h = (h ^ b) * 16777619u; };
    for (std::size_t i = 0; i < d.length; ++i)
        mix(out[i]);
    for (const std::size_t v : {d.length, d.used, static_cast<std::size_t>(d.ended)})
        for (int i = 0; i < 8; ++i)
            mix(static_cast<unsigned char>(static_cast<std::uint64_t>(v) >> (8 * i)));
    state.counters["digest"] = static_cast<double>(h);
}

// The in-place decoder the reader had before it decoded into a buffer of
// its own, for comparison.
void DecodeBlock(benchmark::State& state)
{
    const std::string block = read_block(state.range(0));
    std::string work;
    for (auto _ : state) {
        state.PauseTiming();
        work = block;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            testing::decode_in_place(reinterpret_cast<unsigned char*>(work.data()), work.size()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(block.size()));
    work = block;
    auto* bytes = reinterpret_cast<unsigned char*>(work.data());
    report_digest(state, bytes, testing::decode_in_place(bytes, work.size()));
}
BENCHMARK(DecodeBlock)->Arg(0)->Arg(12)->Arg(720);

// Page-aligned room for a read block, as the reader has it.
struct Room {
    explicit Room(std::size_t size)
        : bytes(static_cast<unsigned char*>(std::aligned_alloc(4096, (size + 4095) / 4096 * 4096)))
    {
    }
    ~Room() { std::free(bytes); }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    unsigned char* bytes;
};

// The same block copied and decoded in place, timed together: what the
// pauses of DecodeBlock leave out, and the honest figure to set beside a
// decoder into another buffer.
void DecodeBlockCopied(benchmark::State& state)
{
    const std::string block = read_block(state.range(0));
    Room in(block.size()), work(block.size());
    std::memcpy(in.bytes, block.data(), block.size());
    for (auto _ : state) {
        std::memcpy(work.bytes, in.bytes, block.size());
        benchmark::DoNotOptimize(testing::decode_in_place(work.bytes, block.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(block.size()));
}
BENCHMARK(DecodeBlockCopied)->Arg(0)->Arg(12)->Arg(720);

// The floor for a decoder into another buffer: the copy.
void CopyBlock(benchmark::State& state)
{
    const std::string block = read_block(state.range(0));
    Room in(block.size()), out(block.size());
    std::memcpy(in.bytes, block.data(), block.size());
    for (auto _ : state) {
        std::memcpy(out.bytes, in.bytes, block.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(block.size()));
}
BENCHMARK(CopyBlock)->Arg(0);

// How far a plain block is found plain, the reader's first look at every
// block; beside it the two memchr scans it replaced.
void PlainRun(benchmark::State& state)
{
    const std::string block = read_block(0);
    Room in(block.size());
    std::memcpy(in.bytes, block.data(), block.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(plain_run(in.bytes, block.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<long>(block.size()));
}
BENCHMARK(PlainRun);

void TwoMemchrScans(benchmark::State& state)
{
    const std::string block = read_block(0);
    Room in(block.size());
    std::memcpy(in.bytes, block.data(), block.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memchr(in.bytes, 0x1A, block.size()));
        benchmark::DoNotOptimize(std::memchr(in.bytes, 0x0D, block.size()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(block.size()));
}
BENCHMARK(TwoMemchrScans);

using DecodeInto = Decoded (*)(const unsigned char* in, std::size_t count, unsigned char* out);

void decode_into(benchmark::State& state, DecodeInto decode)
{
    const std::string block = read_block(state.range(0));
    Room in(block.size()), out(block.size());
    std::memcpy(in.bytes, block.data(), block.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(in.bytes, block.size(), out.bytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(block.size()));
    report_digest(state, out.bytes, decode(in.bytes, block.size(), out.bytes));
}

void DecodeBlockInto(benchmark::State& state) { decode_into(state, decode_text_into); }
BENCHMARK(DecodeBlockInto)->Arg(0)->Arg(12)->Arg(720)->Arg(as_written);

// Each way decode_text_into has that this processor runs, on its own.
const bool each_way = [] {
    for (const DecodePath& way : decode_paths())
        benchmark::RegisterBenchmark(
            (std::string("DecodeBlockInto/") + way.name).c_str(),
            [decode = way.decode](benchmark::State& state) { decode_into(state, decode); })
            ->Arg(0)
            ->Arg(12)
            ->Arg(720)
            ->Arg(as_written);
    return true;
}();

void SearchPerMB(benchmark::State& state)
{
    char path[] = "/tmp/vantrellis-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    person p;
    setplaceholder(p);
    constexpr int records = 1200;  // about 1 MB
    for (int i = 0; i < records; ++i)
        if (::write(fd, &p, sizeof p) != static_cast<ssize_t>(sizeof p))
            std::abort();
    ::close(fd);
    DataFile df;
    person found;
    for (auto _ : state) {
        df.opendatafile(path, "r");
        benchmark::DoNotOptimize(df.findperson("Nobody Here", found));
        df.closedatafile();
    }
    state.SetBytesProcessed(state.iterations() * records * static_cast<long>(person_size));
    ::unlink(path);
}
BENCHMARK(SearchPerMB);

// Keys from a cycle that visits every kind of outcome; output dropped.
class CycleConsole final : public Console {
public:
    explicit CycleConsole(long commands) : left_(commands) {}
    void put(const char* bytes, std::size_t count) override
    {
        benchmark::DoNotOptimize(bytes);
        shown_ += count;
    }
    int getkey() override
    {
        static constexpr char cycle[] = "NSEWUD?nsewudx";
        if (left_-- <= 0)
            return key_hangup;
        return cycle[next_++ % (sizeof cycle - 1)];
    }

private:
    long left_;
    unsigned next_ = 0;
    std::size_t shown_ = 0;
};

void WalkCommand(benchmark::State& state)
{
    constexpr long per_walk = 1000;
    for (auto _ : state) {
        CycleConsole con(per_walk);
        signed char cho = 0;
        benchmark::DoNotOptimize(play(con, cho));
    }
    state.SetItemsProcessed(state.iterations() * per_walk);
}
BENCHMARK(WalkCommand);

}  // namespace
}  // namespace vantrellis
