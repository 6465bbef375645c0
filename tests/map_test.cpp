// The map's invariants, computed from the table itself.
#include "mansion/map.h"
#include "mansion/walk.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace vantrellis {
namespace {

// Checks the room table as a graph and as a set of counts, then checks upcase on edge values. The
// six constants index a room's exits, and opposite maps each to its reverse, so its entries must
// stay in the same order: opposite[E] is opposite[2], which gives 3, or W. One test turns the
// pairs from links() into an undirected graph, walks it from the entrance and strips it down to
// its circuit. The other map tests read the table directly, and no test leaves state behind for
// another.
constexpr int N = 0, S = 1, E = 2, W = 3, U = 4, D = 5;
constexpr int opposite[6] = {S, N, W, E, D, U};

// Every way from a room to another: moves, and the back patio's doors.
std::vector<std::pair<Room, Room>> links()
{
    std::vector<std::pair<Room, Room>> out;
    for (int r = 0; r < room_count; ++r) {
        const auto from = static_cast<Room>(r);
        for (const Exit& e : room_info(from).exits) {
            if (e.kind == Outcome::move)
                out.emplace_back(from, e.to);
            // A door choice leads to either of two rooms, so both links are written out here
            // instead of being taken from e.to.
            if (e.kind == Outcome::door_choice) {
                out.emplace_back(from, Room::dining);
                out.emplace_back(from, Room::green);
            }
        }
    }
    return out;
}

TEST(Map, EveryMoveHasItsMoveBack)
{
    for (int r = 0; r < room_count; ++r) {
        const auto& room = rooms[static_cast<std::size_t>(r)];
        for (int k = 0; k < 6; ++k) {
            const Exit& e = room.exits[static_cast<std::size_t>(k)];
            // The door choice is skipped here as well, so that passage is checked from its far
            // side, through door_back.
            if (e.kind != Outcome::move)
                continue;
            const Exit& back = room_info(e.to).exits[static_cast<std::size_t>(opposite[k])];
            // The way back from the dining hall and the greenhouse to the
            // back patio is their N; the patio's S is the door choice.
            const bool door_back = back.kind == Outcome::door_choice &&
                                   (r == static_cast<int>(Room::dining) ||
                                    r == static_cast<int>(Room::green));
            EXPECT_TRUE((back.kind == Outcome::move && back.to == static_cast<Room>(r)) || door_back)
                << room.id << " " << direction_keys[static_cast<std::size_t>(k)];
        }
    }
}

TEST(Map, FourteenUndirectedLinksAllReachableOneCircuit)
{
    std::set<std::pair<int, int>> undirected;
    // Ordering each pair by room number makes both directions one entry: (3, 1) and (1, 3) both
    // become (1, 3).
    for (auto [a, b] : links())
        undirected.emplace(std::min(int(a), int(b)), std::max(int(a), int(b)));
    EXPECT_EQ(undirected.size(), 14u);

    std::map<int, std::vector<int>> adj;
    for (auto [a, b] : undirected) {
        adj[a].push_back(b);
        adj[b].push_back(a);
    }
    std::set<int> seen{int(Room::entrance)};
    std::vector<int> todo{int(Room::entrance)};
    // A room is pushed only when its insertion into seen is new, so the walk ends despite the
    // circuit.
    while (!todo.empty()) {
        const int r = todo.back();
        todo.pop_back();
        for (int n : adj[r])
            if (seen.insert(n).second)
                todo.push_back(n);
    }
    EXPECT_EQ(seen.size(), 14u);
    // Connected with 14 rooms and 14 links: exactly one circuit.  Peel off
    // rooms with one link until only the circuit is left.
    std::map<int, int> degree;
    for (auto& [r, ns] : adj)
        degree[r] = static_cast<int>(ns.size());
    bool peeled = true;
    // Peeling one room can leave a neighbour with a single link after the loop has passed it, so
    // passes repeat until one changes nothing.
    while (peeled) {
        peeled = false;
        for (auto& [r, d] : degree) {
            if (d == 1) {
                d = 0;
                // Both ends of each link are keys in degree, so these lookups add nothing to the
                // map being iterated. The test for > 0 keeps rooms already peeled at zero.
                for (int n : adj[r])
                    if (degree[n] > 0)
                        --degree[n];
                peeled = true;
            }
        }
    }
    std::set<int> circuit;
    for (auto [r, d] : degree)
        if (d > 0)
            circuit.insert(r);
    EXPECT_EQ(circuit, (std::set<int>{int(Room::living), int(Room::dining), int(Room::backpat),
                                      int(Room::green), int(Room::study)}));
}

TEST(Map, UpAndDownOnlyAtTheStaircaseAndTheLanding)
{
    for (int r = 0; r < room_count; ++r) {
        const auto room = static_cast<Room>(r);
        const bool stairway = room == Room::stairs || room == Room::landing;
        // Twelve rooms without stairs times two directions gives 24, the whole count of
        // Outcome::none expected below, so no compass direction may be none.
        for (int k : {U, D})
            EXPECT_EQ(room_info(room).exits[static_cast<std::size_t>(k)].kind == Outcome::none,
                      !stairway)
                << room_info(room).id;
    }
}

TEST(Map, OutcomeCountsOverAllEightyFourPairs)
{
    std::map<Outcome, int> kinds;
    std::map<int, int> message_uses;
    for (const auto& room : rooms)
        for (const Exit& e : room.exits) {
            ++kinds[e.kind];
            if (e.kind == Outcome::message || e.kind == Outcome::blocked_message)
                ++message_uses[e.message];
        }
    EXPECT_EQ(kinds[Outcome::blocked] + kinds[Outcome::blocked_message], 17);
    EXPECT_EQ(kinds[Outcome::blocked_message], 1);
    EXPECT_EQ(kinds[Outcome::door_choice], 1);
    EXPECT_EQ(kinds[Outcome::none], 24);
    // The size is taken before the lookups below, because operator[] would add an absent message
    // number and change it.
    EXPECT_EQ(message_uses.size(), 14u);  // every message is used somewhere
    EXPECT_EQ(message_uses[2], 3);
    EXPECT_EQ(message_uses[14], 2);
}

TEST(Map, HeadersStartWithTwoNewlinesAndEndWithOne)
{
    std::set<std::string_view> headers;
    for (const auto& room : rooms) {
        EXPECT_TRUE(room.header.starts_with("\n\nYou are ")) << room.id;
        EXPECT_TRUE(room.header.ends_with("\n") && !room.header.ends_with("\n\n")) << room.id;
        headers.insert(room.header);
    }
    // Views compare by their text, so 14 entries mean that no two rooms share a header.
    EXPECT_EQ(headers.size(), 14u);
}

TEST(Upcase, FoldsOnlyAToZ)
{
    const struct {
        int in, out;
    } cases[] = {
        {'a', 'A'}, {'n', 'N'}, {'z', 'Z'}, {'A', 'A'}, {'Z', 'Z'}, {'?', '?'},
        {0x60, 0x60}, {0x7B, 0x7B}, {0x40, 0x40}, {0x5B, 0x5B}, {0, 0}, {13, 13},
        {0x7F, 0x7F}, {0xE1, 0xE1}, {0xC1, 0xC1}, {0x80, 0x80}, {0xFF, 0xFF},
    };
    // The casts make values above 0x7F negative: 0xE1 becomes -31 and must come back unchanged,
    // although its low seven bits are those of 'a'.
    for (const auto& c : cases)
        EXPECT_EQ(upcase(static_cast<signed char>(c.in)), static_cast<signed char>(c.out)) << c.in;
}

}  // namespace
}  // namespace vantrellis
