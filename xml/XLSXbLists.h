#pragma once
// Typed value lists: list-valued attributes (cell ranges, spans) and the
// vectors of the extended document properties.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "UDateTime.h"

class TXbWriteXML;

class TBaseXbList {
public:
  virtual ~TBaseXbList() = default;

  // Fired for each piece of a delimited text that does not convert; the piece
  // is skipped and the rest goes on.
  std::function<void(TBaseXbList& sender)> OnInvalidItem;

  virtual std::string GetAsString(int index) const = 0;
  virtual void SetAsString(int index, std::string_view text) = 0;
  virtual void SetDelimiter(char delimiter) { FDelimiter = delimiter; }
  virtual std::string GetDelimitedText() const = 0;
  virtual void SetDelimitedText(std::string_view text) = 0;
  virtual int Count() const = 0;
  virtual void Clear() = 0;

  char Delimiter() const { return FDelimiter; }
  // Every item as a text element of that name.
  void WriteElements(TXbWriteXML& writer, std::string_view elementName) const;

protected:
  void CheckIndex(int index) const;
  void InvalidItem();

  char FDelimiter = ' ';
};

// Common base of the non-string lists.
template <typename T>
class TItemXbList : public TBaseXbList {
public:
  int Count() const override { return static_cast<int>(FItems.size()); }
  void Clear() override { FItems.clear(); }
  void Add(T value) { FItems.push_back(value); }
  T GetItems(int index) const {
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)];
  }
  void SetDelimitedText(std::string_view text) override;

protected:
  virtual bool TryFromString(std::string_view text, T& value) const = 0;
  void Set(int index, T value) {
    CheckIndex(index);
    FItems[static_cast<std::size_t>(index)] = value;
  }

  std::vector<T> FItems;
};

class TBooleanXbList : public TItemXbList<bool> {
public:
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;
  void AddAsString(std::string_view text);
  std::string GetDelimitedText() const override;

protected:
  bool TryFromString(std::string_view text, bool& value) const override;
};

class TExtendedXbList : public TItemXbList<double> {
public:
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;
  void AddAsString(std::string_view text);
  std::string GetDelimitedText() const override;

protected:
  bool TryFromString(std::string_view text, double& value) const override;
};

class TLongwordXbList : public TItemXbList<uint32_t> {
public:
  std::string GetAsString(int index) const override;
  // Raises "'<text>' is not a valid integer value" on bad text.
  void SetAsString(int index, std::string_view text) override;
  void AddAsString(std::string_view text);
  std::string GetDelimitedText() const override;

protected:
  bool TryFromString(std::string_view text, uint32_t& value) const override;
};

class TTDateTimeXbList : public TItemXbList<TDateTime> {
public:
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;
  void AddAsString(std::string_view text);
  std::string GetDelimitedText() const override;
  // Reading a delimited date list is not available: a non-empty text raises.
  void SetDelimitedText(std::string_view text) override;

protected:
  bool TryFromString(std::string_view text, TDateTime& value) const override;
};

// Strings joined by the delimiter; an item holding the delimiter or a double
// quotation mark is quoted with inner quotes doubled.
class TStringXbList : public TBaseXbList {
public:
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;
  void SetDelimiter(char delimiter) override;
  std::string GetDelimitedText() const override;
  void SetDelimitedText(std::string_view text) override;
  int Count() const override { return static_cast<int>(FItems.size()); }
  void Clear() override { FItems.clear(); }

  void Add(std::string_view text) { FItems.emplace_back(text); }
  // name="value" followed by one blank (namespace declarations of a root element).
  void AddNameValue(std::string_view name, std::string_view value);
  const std::string& GetItems(int index) const;
  int IndexOf(std::string_view text) const;
  // Every item followed by CR LF.
  std::string GetText() const;

private:
  std::vector<std::string> FItems;
};
