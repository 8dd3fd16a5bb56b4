// position/perft.h — leaf counts of the legal move tree (perft), the yardstick of move generation
// and make/unmake against published counts. A developer facility for the perft tool and tests.
#pragma once

#include <cstdint>
#include <string>

// Leaves of the tree `depth` plies below the current position. The last ply is counted
// (CountMoves) without making its moves unless `full`, which makes and takes back every move of
// the last ply as well.
uint64_t Perft(int depth, bool full);

// The same walk, checking at every node (leaves included) that the position is consistent, that
// the move just made leaves the mover's king unattacked and that its takeback restores the
// position exactly. Call SetConsistencyBaseline first. False with the first fault found, the
// path to it included; *nodes holds the count of a complete walk.
bool CheckedPerft(int depth, uint64_t* nodes, std::string* why);
