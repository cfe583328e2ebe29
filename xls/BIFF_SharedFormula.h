#pragma once
// Walking the tokens of a BIFF formula, and the two rewrites that need it:
// moving the relative references of a shared formula's tokens to one member
// cell, and renumbering the references to defined names when names leave the
// name table.
#include <cstdint>
#include <functional>
#include <vector>

// Size of a token's data after its id byte; -1 for a token we cannot walk.
// Only the first left bytes from p are looked at.
int BIFFTokenDataSize(const uint8_t* p, int left, bool biff8);

// Calls visit(token, dataSize) for each token of the buffer in order, token
// pointing at its id byte. False when a token is not known or runs past the
// end; the tokens before it were visited. Array constants after the tokens
// are not part of length.
template <class TVisit>
bool WalkTokens(uint8_t* tokens, int length, bool biff8, TVisit&& visit) {
  int pos = 0;
  while (pos < length) {
    uint8_t* p = tokens + pos;
    const int size = BIFFTokenDataSize(p, length - pos, biff8);
    if (size < 0 || pos + 1 + size > length) return false;
    visit(p, size);
    pos += 1 + size;
  }
  return true;
}

// BIFF8: the size of the data that the tokens keep after themselves (the
// values of each array constant, the areas of each memory-area token), read
// from extra, of which left bytes are there. -1 when a token is not known or
// the data runs past left.
int BIFFExtraDataSize(const uint8_t* tokens, int length, const uint8_t* extra, int left);

// Every RefN/AreaN token (offsets from the cell) becomes a Ref/Area token
// addressing the cell the member sees, relative flags kept. False when a
// token is not known; the tokens before it are converted.
bool RelocateSharedTokens(uint8_t* tokens, int length, int col, int row, bool biff8);

// BIFF8 tokens: a name token with the 1-based NAME index i now refers to
// newIndex[i - 1]; a 0 there means the name is gone and the token becomes a
// #REF! reference of the same class and size. External-name tokens are
// treated so only when inThisBook says their EXTERNSHEET entry is this
// workbook's own. Indexes outside the table stay as they are. False when a
// token is not known; the tokens before it are done.
bool RenumberNameTokens(uint8_t* tokens, int length, const std::vector<uint16_t>& newIndex,
                        const std::function<bool(uint16_t externSheet)>& inThisBook);
