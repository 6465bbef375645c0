/*
 * Builds the bytes the tests feed to the game or expect from it: door files, player records and
 * screen text. Line endings differ between the helpers: door_file and banner already end lines in
 * CR LF, while story has bare newlines that crlf can convert.
 */
#include "support/fixtures.h"

namespace vantrellis::testing {

std::string door_file(const std::string& name, int age, char sex, const std::string& okansi)
{
    const std::string lines[21] = {
        "7", name, "Real Name", "CALL", std::to_string(age), std::string(1, sex),
        "100.00", "12/21/26", "80", "24", "10", "10", "0", okansi, "0",
        "3600.00", "/bbs/gfiles/", "/bbs/data", "sysop.log", "38400", "1"};
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

std::string placeholder_record(const std::string& name)
{
    std::string p(874, '\0');
    p[81] = 'N';
    p.replace(82, 8, "555-1212");
    p.replace(102, 43, std::string(43, '2'));
    p[146] = p[388] = p[630] = ' ';
    // Replaces as many bytes as it inserts, so the record stays 874 long. A name of up to 80
    // characters ends, with its zero, before the byte at 81.
    p.replace(0, name.size() + 1, name + '\0');
    return p;
}

std::string caller_record(const std::string& name, char sex, int age)
{
    std::string r = placeholder_record();
    // Clears the whole name field first, so nothing of a longer placeholder name remains behind a
    // shorter one.
    r.replace(0, 81, std::string(81, '\0'));
    r.replace(0, name.size(), name);
    r[81] = sex;
    // The age is stored low byte first in the last two bytes: 300 becomes 44 and 1.
    r[872] = static_cast<char>(age & 0xFF);
    r[873] = static_cast<char>((age >> 8) & 0xFF);
    return r;
}

std::string crlf(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        // Expects bare newlines: an existing CR LF would come out as CR CR LF.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string banner(bool clear)
{
    return std::string(clear ? "\033[2J" : "") +
           "Welcome to the Vantrellis game!\r\n"
           "This game is brought to you by Quorvik\r\n"
           "Sysop of Brindlemoor (" VANTRELLIS_BOARD_NUMBER_TEXT ")\r\n";
}

std::string story(const std::string& name)
{
    return "\nOh Joy of Joys! You are going to play!\n\n"
           "Welcome, " + name + ".\n"
           "Have fun and enjoy the game!\n\n"
           "You have just stepped into a large seemingly abandoned mansion. You are\n"
           "standing in the entrace hall. Suddenly the large heavy front door swings\n"
           "shut behind you and locks itself. You must explore this huge structure\n"
           "and try to find your way home. You may need to pick up some seemingly useless\n"
           "items on the way.\n\n";
}

// The pointers lead into the caller's strings, so they hold only while the vector and its strings
// stay unchanged. The closing null ends the list as an argv needs.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> all;
    for (auto& s : strings)
        all.push_back(s.data());
    all.push_back(nullptr);
    return all;
}

}  // namespace vantrellis::testing
