// Bytes the tests and the benchmarks build boards from, the game's texts
// as a caller sees them, and the argument arrays their children exec.  Plain functions, no test framework, so
// the whole-run benchmark can use them too.
#pragma once

#include <string>
#include <vector>

namespace vantrellis::testing {

// A door file of 21 CR LF lines with the given name, age, sex and ANSI flag.
std::string door_file(const std::string& name, int age = 30, char sex = 'M',
                      const std::string& okansi = "0");

// The 874 bytes of the placeholder record, as the game writes it, with
// `name` (and its NUL) over the front.
std::string placeholder_record(const std::string& name = "nul");

// A caller's record as the game stores it: the placeholder with `name`,
// `sex` and `age` (two bytes, low first) over it.
std::string caller_record(const std::string& name, char sex = 'M', int age = 30);

// Every LF as CR LF: the game's output on the line, and the player
// file's byte rule for writing a record.
std::string crlf(const std::string& s);

// The game's texts before the sign-up's answer, for a first or later run.
std::string banner(bool clear = false);

// What a caller who chose to play is told before the first room, with LF
// line ends as the game writes them.
std::string story(const std::string& name);

// A NUL-ended array of pointers into `strings`, for exec; made before a
// fork, as the child of a test with threads must not allocate.
std::vector<char*> pointers(std::vector<std::string>& strings);

}  // namespace vantrellis::testing
