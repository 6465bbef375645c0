// A console for in-process tests: keys come from a script, and everything
// shown is kept as the game wrote it (before any newline translation).
#pragma once

#include "console/console.h"

#include <string>

namespace vantrellis::testing {

class ScriptConsole final : public Console {
public:
    explicit ScriptConsole(std::string keys) : keys_(std::move(keys)) {}

    void put(const char* bytes, std::size_t count) override { shown.append(bytes, count); }
    int getkey() override
    {
        if (next_ >= keys_.size())
            return key_hangup;
        ++keys_read;
        return static_cast<unsigned char>(keys_[next_++]);
    }

    std::string shown;
    std::size_t keys_read = 0;

private:
    std::string keys_;
    std::size_t next_ = 0;
};

}  // namespace vantrellis::testing
