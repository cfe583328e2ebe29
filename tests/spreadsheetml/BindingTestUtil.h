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
