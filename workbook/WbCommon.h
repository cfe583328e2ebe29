#pragma once
// Base classes of the workbook model's data records and of the style tables:
// a style object knows its place in its table, counts the references holders
// take on it, can be locked against purging, and compares by content.
#include <cstdint>
#include <memory>
#include <string>

#include "XLSUtils.h"

// Root of the model's data records (style sheet, shared strings, workbook data).
class TWbData : public TObject {};

// A protection password as later versions keep it: the hash of the salted
// password, hashed again spinCount times by the named algorithm. Kept as
// read, so that what its owner protected stays protected by that password.
struct TWbPasswordHash {
  std::string AlgorithmName;
  std::string HashValue;
  std::string SaltValue;
  int32_t SpinCount = -1; // -1: none given
};

// A TIndexObjectList whose slots may be empty: a freed cell format leaves its
// slot so that the indexes cells hold stay valid.
class TXLSIndexObjectList : public TIndexObjectList {
public:
  // Frees the item and leaves nullptr in its slot.
  void FreeItem(int index);
};

class TXLSStyleObjectList;

class TXLSStyleObject : public TIndexObject {
public:
  explicit TXLSStyleObject(TXLSStyleObjectList* owner = nullptr) : FOwner(owner) {}

  virtual void CalcHash();
  // Same content; the other object is of the same class.
  virtual bool Equal(const TXLSStyleObject& other) const;
  virtual void DebugText(int level, std::string& text) const;

  int32_t GetHash() const;
  TXLSStyleObject* AddRef() {
    ++FRefCount;
    return this;
  }
  void Release() { --FRefCount; }
  int RefCount() const { return FRefCount; }
  bool Locked() const { return FLocked; }
  void SetLocked(bool value) { FLocked = value; }
  TXLSStyleObjectList* Owner() const { return FOwner; }
  void SetOwner(TXLSStyleObjectList* owner) { FOwner = owner; }
  bool HashValid() const { return FHashValid; }
  // Content changed: the hash is computed again when asked for.
  void Changed() { FHashValid = false; }

protected:
  int FRefCount = 0;
  mutable bool FHashValid = false;
  mutable int32_t FHash = 0;
  bool FLocked = false;
  TXLSStyleObjectList* FOwner = nullptr;
};

class TXLSStyleObjectList : public TXLSIndexObjectList {
public:
  virtual void AddDefaults() {}
  // Empties the table and puts its default items back.
  virtual void Clear();
  TXLSStyleObject* GetItems(int index) const { return static_cast<TXLSStyleObject*>(TIndexObjectList::GetItems(index)); }
  int Add(std::unique_ptr<TXLSStyleObject> item);
  // Leading items whose locked flag is set.
  int LockedCount() const;
};

// A table of one kind of style object.
template <class T>
class TWbStyleList : public TXLSStyleObjectList {
public:
  T* GetItems(int index) const { return static_cast<T*>(TXLSStyleObjectList::GetItems(index)); }
  T* AddNew() {
    auto item = std::make_unique<T>(this);
    T* raw = item.get();
    TXLSStyleObjectList::Add(std::move(item));
    return raw;
  }
};

// An owning list of model records: Add appends a record with its defaults.
template <class T>
class TWbList : public TObject {
public:
  T* Add() {
    FItems.push_back(std::make_unique<T>());
    return FItems.back().get();
  }
  T* Append(std::unique_ptr<T> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  // Raises a list index error outside 0 .. Count - 1.
  T* GetItems(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int index) {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    FItems.erase(FItems.begin() + index);
  }
  virtual void Clear() { FItems.clear(); }

protected:
  std::vector<std::unique_ptr<T>> FItems;
};
