// Everything the sysop's tool says about a player file, in one place: the
// rows of a listing, the verdict of a check and the account of a change.
// Each function returns lines without their line ends (the listing's
// text comes in pieces).
#pragma once

#include "sysop/file_health.h"
#include "sysop/file_rewrite.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

// Where the listing's text goes, in pieces: its lines with their line ends,
// a piece maybe ending within a line.
using TextOut = std::function<void(std::string_view)>;

// A listing from one reading of the file: its rows, as tab-separated text,
// wait in a temporary file (never in memory) until the file is known to be
// a player file and the widest name is known.  Throws Refusal.
class Listing {
public:
    Listing(ByteSource& source, bool tsv);
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    const Assessment& health() const { return health_; }
    // One row per record as the game reads it, then a count (`tsv`: rows
    // of number, name, sex, age and kind, tab-separated, and nothing else).
    void print(const TextOut& out) const;

private:
    std::FILE* rows_;
    bool tsv_;
    Assessment health_;
};

std::vector<std::string> list_rows(std::string_view file, bool tsv);

// What the game will do with the file; the last line says whether it is
// healthy.
std::vector<std::string> verdict(const Assessment& health, std::string_view path);

// What a repair changes, before it is done.
std::vector<std::string> repair_plan_lines(const Assessment& health, const Repair& repair);

// What a removal changes, before it is done.
std::vector<std::string> removal_lines(const Removal& removal, const std::string& name);

}  // namespace vantrellis
