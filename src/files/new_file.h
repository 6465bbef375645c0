// A file put in place whole or not at all: made under a name of its own
// beside its final name, then renamed over it.  Readers see the old file or
// the new one, never a part; anything that stops before the rename leaves
// nothing behind.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrellis {

// Where the new file goes: the directory, open as `dir_fd` (for reading
// when the commit is durable; kept open by the caller while the NewFile
// lives); its final `name` there; the path shown when it fails.  An empty `temp_name` makes a fresh unique one.
struct NewFilePlace {
    int dir_fd = -1;
    std::string name;
    std::string shown;
    std::string temp_name = {};
};

enum class Durable { no, yes };

class NewFile {
public:
    // A new regular file, `mode` less the umask.  Links are never followed
    // and nothing existing is opened.  Throws Refusal.
    explicit NewFile(NewFilePlace place, mode_t mode = 0666);

    // A new symbolic link to `target` in place of a file.
    static NewFile link(NewFilePlace place, const std::string& target);

    NewFile(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    NewFile& operator=(NewFile&&) = delete;

    // Closes and removes the temporary name unless commit() succeeded.
    ~NewFile();

    // The new file, open for writing (-1 for a link).
    int fd() const { return fd_; }
    const std::string& temp_name() const { return temp_; }

    // All of `bytes` appended; throws Refusal.
    void write(std::string_view bytes);

    // Closes the file and renames it over its final name.  Durable::yes
    // first flushes the file to the disk and afterwards the directory.
    // Throws Refusal; the temporary name is then still removed at the end.
    void commit(Durable durable = Durable::no);

private:
    struct AsLink {};
    NewFile(NewFilePlace place, AsLink, const std::string& target);

    [[noreturn]] void refuse(int error) const;

    NewFilePlace place_;
    std::string temp_;
    int fd_ = -1;
    bool placed_ = false;
};

}  // namespace vantrellis
