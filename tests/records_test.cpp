// The player record, its byte rules, and the data file.
#include "files/file_calls.h"
#include "store/append.h"
#include "store/data_file.h"
#include "records/file_lock.h"
#include "records/person.h"
#include "records/text_codec.h"
#include "support/board.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string image(const person& p) { return std::string(reinterpret_cast<const char*>(&p), sizeof p); }

person named(const std::string& name, unsigned char fill = 0)
{
    person p;
    std::memset(&p, fill, sizeof p);
    std::memcpy(p.name, name.c_str(), name.size() + 1);
    return p;
}

// As the player file holds it.
std::string encoded(const person& p) { return testing::crlf(image(p)); }

TEST(Person, PlaceholderByteByByte)
{
    person p;
    std::memset(&p, 0xAA, sizeof p);
    setplaceholder(p);
    EXPECT_EQ(image(p), testing::placeholder_record());
    EXPECT_EQ(encoded(p).size(), 874u);
}

TEST(Person, AgeIsLittleEndianSigned)
{
    person p{};
    p.set_age(-2);
    EXPECT_EQ(p.age[0], 0xFE);
    EXPECT_EQ(p.age[1], 0xFF);
    p.set_age(0x0D1A);
    EXPECT_EQ(p.age[0], 0x1A);
    EXPECT_EQ(p.age[1], 0x0D);
}

TEST(TextCodec, WritingDoublesLfReadingDropsCrAndStopsAtCtrlZ)
{
    const struct {
        const char* what;
        std::string in, written;
    } writes[] = {
        {"plain", "abc", "abc"},
        {"LF", "a\nb\n", "a\r\nb\r\n"},
        {"CR stays on writing", "a\rb", "a\rb"},
    };
    for (const auto& w : writes) {
        unsigned char out[64];
        const std::size_t n =
            encode_text(reinterpret_cast<const unsigned char*>(w.in.data()), w.in.size(), out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), w.written) << w.what;
    }
    const struct {
        const char* what;
        std::string in, read;
        bool ended;
    } reads[] = {
        {"plain", "abc", "abc", false},
        {"CR LF", "a\r\nb\r\n", "a\nb\n", false},
        {"lone CRs", "\r\ra\rb\r", "ab", false},
        {"Ctrl-Z ends", testing::bytes("ab\x1a\r\ncd"), "ab", true},
        {"Ctrl-Z first", testing::bytes("\x1a" "abc"), "", true},
        {"empty", "", "", false},
    };
    for (const auto& r : reads) {
        std::string buf = r.in;
        const Decoded d = decode_text(reinterpret_cast<unsigned char*>(buf.data()), buf.size());
        EXPECT_EQ(buf.substr(0, d.length), r.read) << r.what;
        EXPECT_EQ(d.ended, r.ended) << r.what;
    }
}

TEST(TextCodec, EveryCrIsDroppedWhereverItLiesInABlock)
{
    // Blocks of every length around the eight-byte steps, and long ones,
    // with CRs at each place, in runs, alone and many to eight bytes, and at
    // both ends: the bytes read are the others, in order.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 40; ++length)
        lengths.push_back(length);
    lengths.insert(lengths.end(), {100, 201, 333});
    for (const std::size_t length : lengths) {
        for (std::size_t every = 1; every <= 19; ++every) {
            for (std::size_t first = 0; first < every; ++first) {
                std::string block;
                for (std::size_t i = 0; i < length; ++i)
                    block += i % every == first ? '\r' : static_cast<char>('a' + i % 26);
                std::string expected = block;
                std::erase(expected, '\r');
                std::string buf = block;
                const Decoded d = decode_text(reinterpret_cast<unsigned char*>(buf.data()), buf.size());
                EXPECT_EQ(buf.substr(0, d.length), expected) << length << " " << every << " " << first;
                EXPECT_EQ(d.used, length);
            }
        }
    }
}

// What a search of the file at `path` for `name` saw, with `calls` in place.
SearchResult seen_by_search(const std::string& path, const std::string& name,
                            const FileCalls& calls = file_calls())
{
    const SwappedFileCalls in_place(calls);
    DataFile df;
    person p{};
    SearchResult seen;
    if (df.opendatafile(path.c_str(), "r")) {
        const int found = df.findperson(name.c_str(), p);
        seen = df.seen();
        seen.found = found != 0;
    }
    return seen;
}

// The new caller `p` stored with `calls` in place.
bool append_with(const FileCalls& calls, const std::string& path, const SearchResult& seen,
                 const person& p)
{
    const SwappedFileCalls in_place(calls);
    return append_new_caller(path.c_str(), seen, p);
}

// A data file in a temporary directory, and a search of it.
struct Search {
    int found;
    person p;
    bool clean;
};

Search search(const std::string& file_bytes, const std::string& name, const person& before)
{
    TempDir dir;
    write_file(dir / "corvane.dat", file_bytes);
    DataFile df;
    Search s{0, before, false};
    EXPECT_TRUE(df.opendatafile((dir / "corvane.dat").c_str(), "r"));
    s.found = df.findperson(name.c_str(), s.p);
    s.clean = df.seen().end == EndAsRead::whole;
    df.closedatafile();
    return s;
}

TEST(Search, FindsTheFirstExactMatch)
{
    person first = named("Alice", 'a');
    person second = named("Alice", 'b');
    const std::string file = encoded(named("Bob")) + encoded(first) + encoded(second);
    const Search s = search(file, "Alice", person{});
    EXPECT_EQ(s.found, 1);
    EXPECT_EQ(image(s.p), image(first));
    for (const char* miss : {"alice", "Alic", "Alice ", "ALICE"})
        EXPECT_EQ(search(file, miss, person{}).found, 0) << miss;
}

TEST(Search, WhatPHoldsWhenNotFound)
{
    const person before = named("before", 'z');
    const person last = named("Last", 'l');
    const std::string whole = encoded(named("First", 'f')) + encoded(last);

    const Search empty = search("", "Nobody", before);
    EXPECT_EQ(empty.found, 0);
    EXPECT_EQ(image(empty.p), image(before));
    EXPECT_TRUE(empty.clean);

    const Search all = search(whole, "Nobody", before);
    EXPECT_EQ(image(all.p), image(last));
    EXPECT_TRUE(all.clean);

    const std::string tail = "TornTail";
    const Search torn = search(whole + tail, "Nobody", before);
    EXPECT_EQ(torn.found, 0);
    EXPECT_EQ(image(torn.p), tail + image(last).substr(tail.size()));
    EXPECT_FALSE(torn.clean);

    const Search only_tail = search(tail, "Nobody", before);
    EXPECT_EQ(image(only_tail.p), tail + image(before).substr(tail.size()));
    EXPECT_FALSE(only_tail.clean);

    // A Ctrl-Z hides the rest of the file: whole records before it, but no
    // real end.
    const Search hidden = search(whole + "\x1a" + encoded(named("Hidden")), "Hidden", before);
    EXPECT_EQ(hidden.found, 0);
    EXPECT_EQ(image(hidden.p), image(last));
    EXPECT_FALSE(hidden.clean);
}

TEST(Search, NameFieldEdges)
{
    // An empty name matches a record whose name begins with NUL.
    EXPECT_EQ(search(encoded(named("x")) + encoded(named("")), "", person{}).found, 1);
    EXPECT_EQ(search(encoded(named("x")), "", person{}).found, 0);
    // A name field with no NUL in its 81 bytes never matches.
    person full;
    std::memset(&full, 'n', sizeof full);
    EXPECT_EQ(search(encoded(full), std::string(80, 'n'), person{}).found, 0);
    person eighty = named(std::string(80, 'n'));
    EXPECT_EQ(search(encoded(eighty), std::string(80, 'n'), person{}).found, 1);
}

TEST(Search, RecordsWithLfGrowAByteAndReadBackAsWritten)
{
    person p = named("Lf\nName", 'q');
    p.ans1[10] = '\n';
    const std::string bytes = encoded(p);
    EXPECT_EQ(bytes.size(), 876u);
    const Search s = search(encoded(named("a")) + bytes + encoded(named("b")), "Lf\nName", person{});
    EXPECT_EQ(s.found, 1);
    EXPECT_EQ(image(s.p), image(p));
}

TEST(Search, ManyRecordsAcrossReadBlocks)
{
    // Enough records, some with LFs, to cross the read buffer several times.
    std::string file;
    for (int i = 0; i < 600; ++i) {
        person r = named("p" + std::to_string(i), static_cast<unsigned char>(i % 7 == 0 ? '\n' : 'x'));
        file += encoded(r);
    }
    const Search s = search(file, "p599", person{});
    EXPECT_EQ(s.found, 1);
    EXPECT_EQ(s.p.name, std::string("p599"));
    EXPECT_EQ(static_cast<unsigned char>(s.p.ans3[0]), 'x');
    const Search miss = search(file, "p600", person{});
    EXPECT_EQ(miss.found, 0);
    EXPECT_EQ(miss.p.name, std::string("p599"));
    EXPECT_TRUE(miss.clean);
}

TEST(DataFile, ReadpersonDeliversWholeRecordsThenTheTail)
{
    TempDir dir;
    const person a = named("A", 'a');
    write_file(dir / "f", encoded(a) + "xyz");
    DataFile df;
    ASSERT_TRUE(df.opendatafile((dir / "f").c_str(), "r"));
    person p = named("old", 'o');
    EXPECT_EQ(df.readperson(p), 1);
    EXPECT_EQ(image(p), image(a));
    EXPECT_EQ(df.readperson(p), 0);
    EXPECT_EQ(image(p).substr(0, 3), "xyz");
    EXPECT_EQ(image(p).substr(3), image(a).substr(3));
}

TEST(DataFile, CreatedOnlyWhenMissingAndNeverEmptied)
{
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    person p;
    setplaceholder(p);
    DataFile df;
    ASSERT_TRUE(df.opendatafile(path.c_str(), "w"));
    df.writeperson(p);
    df.closedatafile();
    EXPECT_EQ(read_file(path), encoded(p));

    // An existing file is never created again, nor emptied.
    EXPECT_FALSE(df.opendatafile(path.c_str(), "w"));
    EXPECT_EQ(read_file(path), encoded(p));
    // A directory of that name is no data file, and stays as it is.
    ::mkdir((dir / "d").c_str(), 0755);
    EXPECT_FALSE(df.opendatafile((dir / "d").c_str(), "r"));
    EXPECT_FALSE(df.opendatafile((dir / "d").c_str(), "w"));
    // A missing directory: nothing is created.
    EXPECT_FALSE(df.opendatafile((dir / "none/corvane.dat").c_str(), "w"));
    EXPECT_FALSE(testing::exists(dir / "none"));
}

TEST(DataFile, AppendNeverCreatesAndAddsOneWholeRecord)
{
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    const person a = named("A\nB", 'a');
    const SearchResult none{false, EndAsRead::whole, 0, 0, 0, 0, false};
    EXPECT_FALSE(append_new_caller(path.c_str(), none, a));
    EXPECT_FALSE(testing::exists(path));
    write_file(path, "");
    const SearchResult empty = seen_by_search(path, "A\nB");
    EXPECT_TRUE(append_new_caller(path.c_str(), empty, a));
    EXPECT_EQ(read_file(path), encoded(a));
    // The same view again: the record is there by now, so it is not added twice.
    EXPECT_FALSE(append_new_caller(path.c_str(), empty, a));
    EXPECT_EQ(read_file(path), encoded(a));
}

TEST(DataFile, StorableOnlyWithoutCrAndCtrlZ)
{
    person p = named("ok", '\n');
    EXPECT_TRUE(storable(p));
    p.set_age(13);
    EXPECT_FALSE(storable(p));
    p.set_age(26);
    EXPECT_FALSE(storable(p));
    p.set_age(13 * 256);
    EXPECT_FALSE(storable(p));
    p.set_age(30);
    p.ans2[100] = 0x1A;
    EXPECT_FALSE(storable(p));
}

// Reads that fail before a given offset.
off_t read_from_at_least = 0;

ssize_t reads_only_from_there(int fd, void* buf, std::size_t count)
{
    if (::lseek(fd, 0, SEEK_CUR) < read_from_at_least) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, count);
}

TEST(DataFile, WhatAnotherNodeWasWritingWhenTheSearchEndedIsReadAgainUnderTheLock)
{
    // The search takes no lock, so it may end on a record half written,
    // or on a final Ctrl-Z half replaced.  Under the lock that node is
    // done: its record is read from where it begins (counted back over the
    // CRs the reading drops), and nothing before it is read again.
    const std::string first = encoded(named("First", '\n'));  // CR LF throughout
    const std::string bob = encoded(named("Bob", '\n'));
    const std::string ann = encoded(named("Ann"));
    const struct {
        const char* what;
        std::string searched, then;  // the file as the search saw it, and once locked
        bool stored;
    } cases[] = {
        {"another caller half written", first + bob.substr(0, 700), first + bob, true},
        {"another caller cut after a CR", first + bob.substr(0, 2 * 81 + 1), first + bob, true},
        {"this caller half written", first + ann.substr(0, 300), first + ann, false},
        {"a Ctrl-Z half replaced", first + "\x1a" + bob.substr(1, 500), first + bob, true},
        {"a Ctrl-Z replaced, its first byte not yet", first + "\x1a" + bob.substr(1),
         first + bob, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, c.searched);
        const SearchResult seen = seen_by_search(path, "Ann");
        ASSERT_FALSE(seen.found);
        EXPECT_EQ(seen.whole_end, first.size());
        // The other node finishes in place, as its write would.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, c.then.data(), c.then.size(), 0), static_cast<ssize_t>(c.then.size()));
        ::close(fd);
        // Bytes before the whole end are never read again under the lock.
        FileCalls calls;
        read_from_at_least = static_cast<off_t>(first.size());
        calls.read = reads_only_from_there;
        EXPECT_EQ(append_with(calls, path, seen, named("Ann")), c.stored);
        EXPECT_EQ(read_file(path), c.stored ? c.then + ann : c.then);
    }
}

// Reads that deliver one record and then fail, as a failing disk does.
ssize_t fails_after_one_record(int fd, void* buf, std::size_t count)
{
    if (::lseek(fd, 0, SEEK_CUR) > 0) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, count < person_size ? count : person_size);
}

TEST(DataFile, AReadErrorIsNotTheEndOfTheFile)
{
    // What lies past the error is unknown: it may hold the caller, or end
    // torn, so nothing is stored after it.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    const std::string file = encoded(named("First")) + encoded(named("Ann"));
    write_file(path, file);
    FileCalls failing;
    failing.read = fails_after_one_record;
    const SearchResult seen = seen_by_search(path, "Ann", failing);
    EXPECT_FALSE(seen.found);
    EXPECT_EQ(seen.end, EndAsRead::hidden);
    EXPECT_FALSE(new_caller_is_stored(seen, named("Ann")));

    // The same when the error comes in what other nodes appended after the
    // search, read under the exclusive lock.
    write_file(path, encoded(named("First")));
    const SearchResult clean = seen_by_search(path, "Ann");
    ASSERT_EQ(clean.end, EndAsRead::whole);
    write_file(path, file);  // as if another node had appended
    EXPECT_FALSE(append_with(failing, path, clean, named("Ann")));
    EXPECT_EQ(read_file(path), file);
}

int no_locks(int, int)
{
    errno = ENOLCK;
    return -1;
}

TEST(DataFile, WithoutWorkingLocksOnlyPlainAppendsAreMade)
{
    // Completing a torn record or writing over a final Ctrl-Z needs the
    // file to itself; a plain append is made as on any board without locks.
    FileCalls unlocked;
    unlocked.flock = no_locks;
    const std::string whole = encoded(named("First"));
    const struct {
        const char* what;
        std::string file;
        EndAsRead end;
        bool stored;
    } cases[] = {
        {"whole records", whole, EndAsRead::whole, true},
        {"torn tail", whole + "torn", EndAsRead::torn, false},
        {"final Ctrl-Z", whole + "\x1a", EndAsRead::end_mark, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, c.file);
        const SearchResult seen = seen_by_search(path, "Ann", unlocked);
        EXPECT_EQ(seen.end, c.end) << c.what;
        EXPECT_FALSE(seen.lock_busy) << c.what;
        ASSERT_TRUE(new_caller_is_stored(seen, named("Ann"))) << c.what;
        EXPECT_EQ(append_with(unlocked, path, seen, named("Ann")), c.stored) << c.what;
        EXPECT_EQ(read_file(path), c.stored ? c.file + encoded(named("Ann")) : c.file) << c.what;
    }
}

// Half of each write goes in, as on a full disk.
ssize_t writes_half(int fd, const void* buf, std::size_t count)
{
    return ::write(fd, buf, count / 2);
}

TEST(DataFile, AShortWriteIsCutBackOnlyUnderTheExclusiveLock)
{
    // Without the lock another node may have appended behind the torn
    // bytes, and cutting back would take its record too.
    const std::string whole = encoded(named("First"));
    for (bool locks : {true, false}) {
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, whole);
        FileCalls calls;
        calls.write = writes_half;
        if (!locks)
            calls.flock = no_locks;
        const SearchResult seen = seen_by_search(path, "Ann", calls);
        EXPECT_FALSE(append_with(calls, path, seen, named("Ann")));
        EXPECT_EQ(read_file(path), locks ? whole : whole + encoded(named("Ann")).substr(0, 437))
            << locks;
    }
}

// Writes at an offset that fail in the way `pwrite_fault` says: the
// record's bytes after the mark (the first pwrite), or the mark's own byte
// (the second).
int pwrites_made = 0;
int pwrite_fails_at = 0;  // which pwrite fails, from 1
bool pwrite_half = false; // it writes half, else nothing
bool cut_back_works = true;

ssize_t faulty_pwrite(int fd, const void* buf, std::size_t count, off_t at)
{
    if (++pwrites_made != pwrite_fails_at)
        return ::pwrite(fd, buf, count, at);
    if (pwrite_half)
        return ::pwrite(fd, buf, count / 2, at);
    errno = ENOSPC;
    return -1;
}

int faulty_ftruncate(int fd, off_t length)
{
    if (!cut_back_works) {
        errno = EIO;
        return -1;
    }
    return ::ftruncate(fd, length);
}

TEST(DataFile, AFailedWriteOverTheEndMarkIsCutBackToTheFileAsItWas)
{
    // The record goes in behind the mark first and over it last, so a
    // failure at either step leaves bytes behind the mark that only the
    // cut-back takes away again.
    const std::string marked = encoded(named("First")) + "\x1a";
    const struct {
        const char* what;
        int fails_at;
        bool half;
        bool cut_back;
        std::size_t left_behind;  // bytes after the mark when it cannot be cut back
    } cases[] = {
        {"rest short", 1, true, true, 0},
        {"rest refused", 1, false, true, 0},
        {"mark refused", 2, false, true, 0},
        {"mark refused, no cut-back", 2, false, false, 873},
        {"rest short, no cut-back", 1, true, false, 436},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, marked);
        const SearchResult seen = seen_by_search(path, "Ann");
        ASSERT_EQ(seen.end, EndAsRead::end_mark) << c.what;
        FileCalls calls;
        calls.pwrite = faulty_pwrite;
        calls.ftruncate = faulty_ftruncate;
        pwrites_made = 0;
        pwrite_fails_at = c.fails_at;
        pwrite_half = c.half;
        cut_back_works = c.cut_back;
        EXPECT_FALSE(append_with(calls, path, seen, named("Ann"))) << c.what;
        const std::string now = read_file(path);
        EXPECT_EQ(now.substr(0, marked.size()), marked) << c.what;
        EXPECT_EQ(now.size() - marked.size(), c.left_behind) << c.what;
    }
    // With every call working the record takes the mark's place.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    write_file(path, marked);
    FileCalls calls;
    calls.pwrite = faulty_pwrite;
    pwrites_made = 0;
    pwrite_fails_at = 0;
    EXPECT_TRUE(append_with(calls, path, seen_by_search(path, "Ann"), named("Ann")));
    EXPECT_EQ(read_file(path), encoded(named("First")) + encoded(named("Ann")));
}

// A file that a sysop's tool keeps replacing, each new one locked by
// another process for a while after it is opened.
std::chrono::steady_clock::time_point last_open;

int open_and_note(const char* path, int flags, mode_t mode)
{
    last_open = std::chrono::steady_clock::now();
    return ::open(path, flags, mode);
}

int busy_for_a_while_after_each_open(int fd, int operation)
{
    if (std::chrono::steady_clock::now() - last_open < std::chrono::milliseconds(1200)) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return ::flock(fd, operation);
}

int always_replaced(const char* path, struct stat* st)
{
    const int r = ::stat(path, st);
    st->st_ino += 1;
    return r;
}

TEST(DataFile, OpeningAndLockingWaitsAtMostTheLockWaitInAll)
{
    // Each reopening after a new file came must not start the wait afresh.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    write_file(path, encoded(named("First")));
    FileCalls calls;
    calls.open = open_and_note;
    calls.flock = busy_for_a_while_after_each_open;
    calls.stat = always_replaced;
    const SwappedFileCalls in_place(calls);
    const auto start = std::chrono::steady_clock::now();
    OpenFile opened;
    const bool is_open = open_locked(path.c_str(), O_RDWR, opened);
    const int error = errno;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(is_open);
    EXPECT_EQ(error, lock_stayed_busy);
    EXPECT_EQ(opened.fd, -1);
    EXPECT_GE(waited, lock_wait);
    EXPECT_LT(waited, lock_wait + std::chrono::milliseconds(150));
}

TEST(DataFile, AnUnreadableFileIsNeverChanged)
{
    // As root, permission bits do not stop reads, so the check runs in a
    // child that has given up root.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    const std::string stored = encoded(named("Keep me", 'k'));
    write_file(path, stored);
    // Writable but not readable by the one who runs the game: an open that
    // empties files would succeed here.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(root ? ::chown(path.c_str(), 65534, 65534) : 0, 0);
    ::chmod(path.c_str(), 0200);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        DataFile df;
        if (df.opendatafile(path.c_str(), "r"))
            ::_exit(4);  // the test would prove nothing
        person p;
        setplaceholder(p);
        if (df.opendatafile(path.c_str(), "w"))
            df.writeperson(p);
        ::_exit(0);
    }
    ASSERT_EQ(testing::wait_status(pid), 0);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(read_file(path), stored);
}

}  // namespace
}  // namespace vantrellis
