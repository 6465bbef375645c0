// The in-process pieces: door-file parsing, the record codec, the search
// per MB of player file, one walk command.
#include "console/console.h"
#include "door/door_file.h"
#include "mansion/walk.h"
#include "store/data_file.h"
#include "records/person.h"
#include "records/text_codec.h"

#include <benchmark/benchmark.h>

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

void DecodeBlock(benchmark::State& state)
{
    // A 128 KiB read block of records holding `range(0)` line breaks each
    // (stored as CR LF, as DOS-era files have them): none, a few, or nearly
    // every byte of the free answers.
    const auto breaks = static_cast<std::size_t>(state.range(0));
    person p;
    setplaceholder(p);
    for (std::size_t i = 0; i < breaks; ++i)
        p.bytes()[146 + i * 726 / (breaks ? breaks : 1)] = '\n';
    unsigned char record[2 * person_size];
    const std::size_t length = encode_text(p.bytes(), person_size, record);
    std::string block;
    while (block.size() < 128 * 1024)
        block.append(reinterpret_cast<const char*>(record), length);
    std::string work;
    for (auto _ : state) {
        state.PauseTiming();
        work = block;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            decode_text(reinterpret_cast<unsigned char*>(work.data()), work.size()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(block.size()));
}
BENCHMARK(DecodeBlock)->Arg(0)->Arg(12)->Arg(720);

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
