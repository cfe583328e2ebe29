#pragma once
// Helpers of the round-trip tests: parts of the fixture workbooks, the names
// a read reported as unknown, and the comparison of a rewrite with its
// original by xml_compare.py (expat as the independent parser).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UFileIO.h"
#include "XLSZip.h"
#include "XPGDocXLSX.h"
#include "XPGSchema.h"

namespace XpgRoundTrip {

// The names the document's reads report, by kind.
struct TUnknownNames {
  std::vector<std::string> Elements, Attributes;

  void Attach(TXPGDocXLSX& doc) {
    doc.Errors().SetOnError([this](TXbPErrors& e) {
      const std::string& m = e.Message;
      const std::size_t q = m.find('"');
      const std::string name = m.substr(q + 1, m.size() - q - 2);
      (m.find("Unknown Element") != std::string::npos ? Elements : Attributes).push_back(name);
    });
  }
  bool Empty() const { return Elements.empty() && Attributes.empty(); }
};

// Keeps the namespace declarations read from the root for writing back (the
// root's other attributes are its own).
inline void KeepNamespaceDeclarations(TXPGDocXLSX& doc) {
  TStringXbList& ns = doc.Root().Namespaces;
  TStringXbList kept;
  for (int i = 0; i < ns.Count(); ++i)
    if (ns.GetItems(i).starts_with("xmlns") || ns.GetItems(i).starts_with("mc:")) kept.Add(ns.GetItems(i) + " ");
  ns.Clear();
  for (int i = 0; i < kept.Count(); ++i) ns.Add(kept.GetItems(i));
}

// Runs f on the opened archive of the workbook file.
template <typename F>
auto WithArchive(const std::string& path, F f) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(path, bytes), 0) << path;
  TPointerMemoryStream s;
  s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  return f(zip);
}

inline std::string ReadEntry(const std::string& path, const std::string& name, bool& found) {
  return WithArchive(path, [&](TXLSZipArchive& zip) {
    const int i = zip.IndexOf(name);
    found = i >= 0;
    if (!found) return std::string();
    TMemoryStream out;
    zip.GetItems(i)->ExtractToStream(out);
    return std::string(out.View());
  });
}

// The names of the archive's entries.
inline std::vector<std::string> EntryNames(const std::string& path) {
  return WithArchive(path, [](TXLSZipArchive& zip) {
    std::vector<std::string> names;
    for (int i = 0; i < zip.Count(); ++i) names.push_back(zip.GetItems(i)->GetFileName());
    return names;
  });
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::string s;
  UFileIO::ReadFileBytes(p.string(), s);
  return s;
}

// Whether the comparison can run; the reason when it cannot.
inline bool PythonAvailable(std::string& why) {
  if (std::system("/usr/bin/python3 -c 'import xml.parsers.expat, json' >/dev/null 2>&1") == 0) return true;
  why = "/usr/bin/python3 with expat is not available";
  return false;
}

// The fixture workbooks of other producers, sorted.
inline std::vector<std::filesystem::path> FixtureBooks() {
  const std::filesystem::path fixtures = std::filesystem::path(STROVIX_TEST_DATA) / "fixtures" / "workbooks";
  std::vector<std::filesystem::path> books;
  for (const auto& e : std::filesystem::directory_iterator(fixtures))
    if (e.path().extension() == ".xlsx") books.push_back(e.path());
  std::sort(books.begin(), books.end());
  return books;
}

// Runs the comparison; its report goes to `report`.
inline int Compare(const std::filesystem::path& orig, const std::filesystem::path& written,
                   const std::filesystem::path& unknown, const std::filesystem::path& report) {
  const std::string cmd = "/usr/bin/python3 '" XPG_TEST_DIR "/xml_compare.py' '" + orig.string() + "' '" +
                          written.string() + "' '" XPG_SCHEMA_JSON "' '" + unknown.string() + "' > '" +
                          report.string() + "' 2>&1";
  return std::system(cmd.c_str());
}

// Compares the rewrite with its original; the differences as the message.
inline void ExpectSameElements(const std::filesystem::path& dir, const std::string& stem, const std::string& original,
                               const std::string& written, const TUnknownNames& unknown) {
  const std::filesystem::path orig = dir / (stem + ".orig.xml"), out = dir / (stem + ".out.xml"),
                              names = dir / (stem + ".unknown"), report = dir / (stem + ".diff");
  WriteFile(orig, original);
  WriteFile(out, written);
  std::string list;
  for (const auto& n : unknown.Elements) list += "E " + n + "\n";
  for (const auto& n : unknown.Attributes) list += "A " + n + "\n";
  WriteFile(names, list);
  EXPECT_EQ(Compare(orig, out, names, report), 0) << ReadFile(report);
}

} // namespace XpgRoundTrip
