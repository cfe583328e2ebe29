/*
 * Supplies default behaviour for style objects and fills, empties and counts their tables.
 */
#include "WbCommon.h"

void TXLSIndexObjectList::FreeItem(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  FItems[static_cast<size_t>(index)].reset();
}

// The base hash is constant. An override must also set FHashValid, or GetHash computes it on every
// call.
void TXLSStyleObject::CalcHash() {
  FHash = 0;
  FHashValid = true;
}

bool TXLSStyleObject::Equal(const TXLSStyleObject&) const { return false; }

void TXLSStyleObject::DebugText(int, std::string&) const {}

int32_t TXLSStyleObject::GetHash() const {
  if (!FHashValid) const_cast<TXLSStyleObject*>(this)->CalcHash();
  return FHash;
}

void TXLSStyleObjectList::Clear() {
  ClearItems();
  AddDefaults();
}

int TXLSStyleObjectList::Add(std::unique_ptr<TXLSStyleObject> item) {
  // An empty slot has no owner to set.
  if (item) item->SetOwner(this);
  return TIndexObjectList::Add(std::move(item));
}

// Stops at the first empty or unlocked slot; locked items after it are not counted.
int TXLSStyleObjectList::LockedCount() const {
  int n = 0;
  while (n < Count()) {
    const TXLSStyleObject* item = GetItems(n);
    if (!item || !item->Locked()) break;
    ++n;
  }
  return n;
}
