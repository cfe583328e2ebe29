#pragma once
// Moves the relative references of a shared formula's tokens to one member
// cell: every RefN/AreaN token (offsets from the cell) becomes a Ref/Area
// token addressing the cell the member sees, relative flags kept.
#include <cstdint>

// False when a token is not known; the tokens before it are converted.
bool RelocateSharedTokens(uint8_t* tokens, int length, int col, int row, bool biff8);
