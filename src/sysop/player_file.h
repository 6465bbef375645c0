// The player file as the sysop's tool handles it: read in blocks without a
// lock, and replaced by a new file (never changed in place) under the
// game's own exclusive lock, with the old one kept as the backup.  Failures
// throw Refusal.
#pragma once

#include "files/new_file.h"
#include "sysop/file_rewrite.h"
#include "sysop/file_scan.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace vantrellis {

enum class LockKind {
    // For reading: the size is taken under the exclusive lock, given up at
    // once, so that no node is halfway through a record below it (and
    // nodes only ever add after it); when the lock stays busy all of a
    // node's wait, the file is read at the size it has.
    none,
    exclusive,  // held, for the replacing
};

// An open player file, with its lock held for LockKind::exclusive; the
// lock goes when the file is closed, or this destroyed.
class LockedFile {
public:
    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    int fd() const { return fd_; }
    const struct stat& st() const { return st_; }
    // Closes the file, and so gives up its lock.
    void close();

    // Opens `path` and takes the lock, waiting for it as long as a node
    // does; the lock is taken on the file that is still in place at `path`,
    // and st() is the file's as it stands once locked.  Nothing is changed.
    void open(const std::string& path, LockKind kind);

private:
    int fd_ = -1;
    struct stat st_ {};
};

// The bytes of an open file up to `limit`: what was there when it was
// judged, though nodes may append meanwhile.  A read gives all the bytes
// asked for, but at the end.
class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::string path, std::uint64_t limit)
        : fd_(fd), path_(std::move(path)), limit_(limit)
    {
    }
    std::ptrdiff_t read_at(unsigned char* out, std::size_t count, std::uint64_t offset) override;
    std::string shown() const override { return path_; }

private:
    int fd_;
    std::string path_;
    std::uint64_t limit_;
};

// A digest of the bytes from `from` to the end: a change there shows.
// A failed read throws Refusal.
std::uint64_t digest(ByteSource& source, std::uint64_t from);

// The names the tool gives its own files beside the player file: the new
// file being made; a backup, "corvane.dat.YYYYMMDD-HHMMSS.bak" in local
// time, "-2", "-3" and so on added when that is taken, so that each change
// keeps one of its own.
std::string new_file_path(const std::string& path);
std::string backup_path(const std::string& path, const std::tm& when, int nth);
// Whether `name` is one of the tool's backup names for the player file
// named `file`, this one's or an earlier version's ("corvane.dat.bak",
// "corvane.dat.bak.new").
bool backup_name(const std::string& name, const std::string& file);

// The new file for `path`, made beside it as corvane.dat.new.  One tool at
// a time makes one: the directory is locked against other tools (never
// against nodes) from the start, which comes before the player file's own
// lock, and what a run stopped midway left is cleared.
class Replacement {
public:
    explicit Replacement(const std::string& path);
    // Starts the new file afresh, with the mode, owner and group of the
    // file `old` in place.  A backup a stopped run made of `old` (a second
    // name of it) goes: this run keeps its own.  Refused when the file has
    // other names.
    void begin(const struct stat& old);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Where the new bytes go, buffered.
    Sink& sink() { return sink_; }
    // Everything written so far is in the new file and on the disk.
    void flush();
    // With the exclusive lock on the file in place `now`: keeps it as a
    // backup (a second name for it) and puts the new file in its place;
    // the backup's path.
    std::string put_in_place(const struct stat& now);
    // The directory on the disk too; throws Refusal when it could not be
    // (the new file is in place all the same).
    void sync_directory();

private:
    class Buffered final : public Sink {
    public:
        explicit Buffered(Replacement& r) : r_(r) {}
        void put(std::string_view bytes) override;
        std::string pending;

    private:
        Replacement& r_;
    };

    struct Directory {
        int fd;
        ~Directory();
    };
    Directory dir_;
    std::string path_;
    std::optional<NewFile> made_;
    Buffered sink_{*this};
};

}  // namespace vantrellis
