#pragma once
// Helpers of the binding tests: reading a part from text into a fresh
// document with its warnings collected, and writing a root to text.
#include <string>
#include <string_view>
#include <vector>

#include "XLSXmlStream.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

struct TBindingDoc {
  TXPGDocXLSX Doc;
  std::vector<std::string> Warnings;

  TBindingDoc() {
    Doc.Errors().SetOnError([this](TXbPErrors& e) { Warnings.push_back(e.Message); });
  }
  void Load(std::string_view xml) {
    TXbBufferStream s(xml);
    Doc.LoadFromStream(s);
  }
  template <typename T>
  std::string Save() {
    TXbMemoryStream out;
    Doc.SaveToStream<T>(out);
    return out.Data();
  }
};

constexpr std::string_view XmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
constexpr std::string_view MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The object as one element by the common rule, after CheckAssigned; empty
// when it is not assigned. The XML declaration is left out.
inline std::string WrittenAs(TXPGBase& object, std::string_view name) {
  TXbMemoryStream s;
  {
    TXbWriteXML w;
    w.BeginWrite(s);
    object.CheckAssigned();
    if (object.Assigned()) object.WriteAsElement(w, name);
    w.Flush();
  }
  return s.Data().substr(XmlDecl.size());
}

// A written part without its declaration, each carriage return shown as '|'.
inline std::string Shown(const std::string& part) {
  std::string s = part.substr(XmlDecl.size());
  for (char& c : s)
    if (c == '\r') c = '|';
  return s;
}

// A whole part with the declaration in front, for reading.
inline std::string Part(std::string_view body) { return std::string(XmlDecl) + std::string(body); }

// Every item of a list as the element `name`, after the list's CheckAssigned.
inline std::string WrittenItems(TXPGBaseObjectList& list, std::string_view name) {
  TXbMemoryStream s;
  {
    TXbWriteXML w;
    w.BeginWrite(s);
    list.CheckAssigned();
    list.Write(w, name);
    w.Flush();
  }
  return s.Data().substr(XmlDecl.size());
}
