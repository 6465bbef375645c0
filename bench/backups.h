// The sysop tool keeps a backup of its own for every change
// ("corvane.dat.TIME.bak"); benchmarks that run it in a loop clear them so
// the disk does not fill with them.
#pragma once

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantrellis::bench {

// Deletes the tool's backups of `file`.
inline void remove_backups(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string dir = file.substr(0, slash), name = file.substr(slash + 1) + ".";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> found;
    while (const dirent* e = readdir(d)) {
        const std::string entry = e->d_name;
        if (entry.starts_with(name) && entry.ends_with(".bak"))
            found.push_back(dir + "/" + entry);
    }
    closedir(d);
    for (const std::string& path : found)
        unlink(path.c_str());
}

}  // namespace vantrellis::bench
