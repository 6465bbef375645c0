// A fuzz target run as an ordinary test, on builds without libFuzzer (g++,
// the ARM builds under qemu): each file of the corpus directories given,
// then, from each, a fixed series of variants that cut it, flip its bytes
// and put CRs, LFs and 0x1As among them, so that the target's own checks
// (which abort) see more than the checked-in inputs on every machine the
// game is built for.  replay DIR...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr int variants_per_input = 200;

std::uint64_t next_random(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

std::vector<std::string> corpus(const char* dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir)) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(std::string(dir) + "/" + e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string variant(std::string bytes, std::uint64_t& state)
{
    static const char special[] = {'\r', '\n', 0x1A, '\0'};
    const int changes = 1 + static_cast<int>(next_random(state) % 8);
    for (int k = 0; k < changes; ++k) {
        const std::uint64_t r = next_random(state);
        const std::size_t at = bytes.empty() ? 0 : static_cast<std::size_t>(r >> 8) % bytes.size();
        switch (r % 4) {
        case 0:
            bytes.insert(at, 1, special[(r >> 4) % 4]);
            break;
        case 1:
            if (!bytes.empty())
                bytes[at] = static_cast<char>(r >> 40);
            break;
        case 2:
            bytes.resize(at);
            break;
        default:
            bytes.insert(at, bytes.substr(at, (r >> 48) % 900));
            break;
        }
    }
    return bytes;
}

void run(const std::string& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv)
{
    long inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::string> files = corpus(argv[i]);
        if (files.empty()) {
            std::fprintf(stderr, "replay: no inputs in %s\n", argv[i]);
            return 1;
        }
        std::uint64_t state = 1;
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            run(bytes);
            for (int v = 0; v < variants_per_input; ++v)
                run(variant(bytes, state));
            inputs += 1 + variants_per_input;
        }
    }
    std::printf("replay: %ld inputs, every check held\n", inputs);
    return 0;
}
