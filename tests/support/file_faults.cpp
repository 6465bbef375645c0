/*
 * Replaces the process-wide table of file calls with generated wrappers that count calls and
 * inject faults. Each wrapper finds the live FileFaults through one global pointer, asks its State
 * whether a fault is due, and then fails, shortens or forwards the call to the table that was in
 * place before. The global pointer is why one instance at a time is allowed.
 */
#include "support/file_faults.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <tuple>
#include <type_traits>

namespace vantrellis::testing {
namespace {

// The macro turns each name into +1, so the sum is the number of calls in the list. It also sizes
// the array of counters, which is indexed by Call.
constexpr std::size_t kinds = 0
#define VANTRELLIS_CALL_KIND(name) +1
    VANTRELLIS_FILE_CALL_KINDS(VANTRELLIS_CALL_KIND)
#undef VANTRELLIS_CALL_KIND
    ;
// A call added to FileCalls and not named here would slip past the faults.
static_assert(sizeof(FileCalls) == kinds * sizeof(void (*)()),
              "every call of FileCalls has a name in VANTRELLIS_FILE_CALL_KINDS");

// Lists the calls whose first argument is the descriptor they work on. The wrapper reads that
// argument as an int, and faults limited to files or directories are accepted for these calls
// alone.
constexpr bool on_descriptor(Call kind)
{
    switch (kind) {
    case Call::close:
    case Call::fstat:
    case Call::read:
    case Call::pread:
    case Call::lseek:
    case Call::flock:
    case Call::write:
    case Call::pwrite:
    case Call::ftruncate:
    case Call::fsync:
    case Call::fcntl:
    case Call::fchmod:
    case Call::fchown:
    case Call::fchdir:
    case Call::fdopendir:
        return true;
    default:
        return false;
    }
}

constexpr bool moves_bytes(Call kind)
{
    return kind == Call::read || kind == Call::pread || kind == Call::write || kind == Call::pwrite;
}

}  // namespace

struct FileFaults::State {
    struct Armed {
        Fault fault;
        int seen = 0;
    };
    std::vector<Armed> faults;
    std::array<int, kinds> made{};
    int injected = 0;
    FileCalls table;
    const FileCalls* before = nullptr;
    std::optional<SwappedFileCalls> swapped;

    // The fault that fails this call of `kind` on `fd` (-1: none given),
    // if any; every fault of the kind counts it when it looks at it.
    const Fault* due(Call kind, int fd)
    {
        ++made[static_cast<std::size_t>(kind)];
        const Fault* hit = nullptr;
        for (Armed& a : faults) {
            if (a.fault.call != kind || !looks_at(a.fault.on, fd))
                continue;
            // Counting goes on after a hit, so each fault keeps its own position: with faults at
            // nth 1 and 2 on the same call, the first two calls fail. With nth 2 alone, the third
            // call passes again unless the fault is lasting. When two are due together, the
            // earlier in the list wins.
            ++a.seen;
            if (!hit && (a.seen == a.fault.nth || (a.fault.lasting && a.seen > a.fault.nth)))
                hit = &a.fault;
        }
        injected += hit ? 1 : 0;
        return hit;
    }

    static bool looks_at(On on, int fd)
    {
        if (on == On::any)
            return true;
        // Asks the system directly rather than through the table, so this check is neither counted
        // nor sent back into the wrappers.
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0)
            return false;
        return on == On::file ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
    }
};

namespace {

FileFaults::State* active = nullptr;

template <Call kind, auto member>
struct Faulty;

// Each call counted, failed when a fault says so, else made through the
// calls in place before.
template <Call kind, typename R, typename... A, R (*FileCalls::*member)(A...)>
struct Faulty<kind, member> {
    static R call(A... args)
    {
        FileFaults::State& s = *active;
        const auto through = s.before->*member;
        int fd = -1;
        if constexpr (on_descriptor(kind))
            fd = std::get<0>(std::tuple<A...>(args...));
        const Fault* fault = s.due(kind, fd);
        if (!fault)
            return through(args...);
        if constexpr (moves_bytes(kind)) {
            if (fault->error == 0) {
                std::tuple<A...> cut(args...);
                // Argument 2 is the byte count in all four of these calls. A read of 4096 with
                // at_most 10 really asks for 10, and a smaller request stays as it is.
                std::get<2>(cut) = std::min(std::get<2>(cut), fault->at_most);
                return std::apply(through, cut);
            }
        }
        // Set after due, whose fstat may change errno. The real call is not made, so a failed
        // close leaves the descriptor open.
        errno = fault->error;
        if constexpr (std::is_pointer_v<R>)
            return nullptr;
        else
            return static_cast<R>(-1);
    }
};

}  // namespace

FileFaults::FileFaults(std::vector<Fault> faults) : state_(std::make_unique<State>())
{
    if (active)
        throw std::logic_error("one FileFaults at a time");
    for (const Fault& f : faults) {
        if (f.nth < 1 || (f.on != On::any && !on_descriptor(f.call)) ||
            (f.error == 0 && !moves_bytes(f.call)))
            throw std::logic_error("a fault that cannot happen");
        state_->faults.push_back({f});
    }
#define VANTRELLIS_CALL_KIND(name) \
    state_->table.name = &Faulty<Call::name, &FileCalls::name>::call;
    VANTRELLIS_FILE_CALL_KINDS(VANTRELLIS_CALL_KIND)
#undef VANTRELLIS_CALL_KIND
    state_->before = &file_calls();
    active = state_.get();
    state_->swapped.emplace(state_->table);
}

FileFaults::~FileFaults()
{
    // The wrappers use active, so they have to be out of place before it is cleared.
    state_->swapped.reset();
    active = nullptr;
}

int FileFaults::made(Call kind) const { return state_->made[static_cast<std::size_t>(kind)]; }

int FileFaults::injected() const { return state_->injected; }

}  // namespace vantrellis::testing
