#include "PackageCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "UUnicode.h"
#include "XLSReadXML.h"
#include "XLSSimpleDOM.h"
#include "XLSUtils.h"
#include "XLSWriteXLSX.h"
#include "XLSZip.h"

namespace {
std::string_view PrefixOf(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// Our reader, lenient by design, made strict about what a namespace-aware
// reader refuses: end tags that do not match, one document element, every
// prefix (of an element, an attribute, or named by a markup-compatibility
// value) bound where it is used, no attribute twice.
class TNamespaceCheck : public TXbReadXML {
public:
  std::string Problem;

  void BeginTag() override {
    const std::string name(GetQualifiedName());
    if (FOpen.empty() && FRootSeen) Fail("a second document element <" + name + ">");
    FRootSeen = true;
    FOpen.push_back({name, FBound.size()});
    const TXbXMLAttributeList& attributes = Attributes();
    for (int i = 0; i < attributes.Count(); ++i) {
      const std::string& a = attributes.GetAttributes(i);
      if (!a.starts_with("xmlns:")) continue;
      if (attributes.GetValues(i).empty()) Fail("<" + name + "> undeclares the prefix of " + a);
      FBound.push_back({a.substr(6), attributes.GetValues(i)});
    }
    Need(PrefixOf(name), "element <" + name + ">");
    std::set<std::string> seen;
    std::vector<std::string> named;
    for (int i = 0; i < attributes.Count(); ++i) {
      const std::string& a = attributes.GetAttributes(i);
      const std::string_view prefix = PrefixOf(a);
      if (a != "xmlns" && prefix != "xmlns") Need(prefix, "attribute " + a + " of <" + name + ">");
      std::string uri;
      const std::string expanded = prefix.empty() || prefix == "xmlns" || !Bound(prefix, uri) ? a : "{" + uri + "}" + a.substr(prefix.size() + 1);
      if (!seen.insert(expanded).second) Fail("<" + name + "> has attribute " + a + " twice");
      XbPrefixesNamedByValue(name, a, attributes.GetValues(i), named);
    }
    for (const std::string& prefix : named) Need(prefix, "a value of <" + name + ">");
  }

  void EndTag() override {
    const std::string_view name = GetQualifiedName();
    if (FOpen.empty()) return Fail("end tag </" + std::string(name) + "> with no element open");
    if (FOpen.back().Name != name) Fail("<" + FOpen.back().Name + "> closed by </" + std::string(name) + ">");
    FBound.resize(FOpen.back().Bound);
    FOpen.pop_back();
  }

  void Finish() {
    if (!FRootSeen) Fail("no document element");
    if (!FOpen.empty()) Fail("<" + FOpen.back().Name + "> never closed");
  }

private:
  void Fail(const std::string& why) {
    if (Problem.empty()) Problem = why;
  }
  bool Bound(std::string_view prefix, std::string& uri) const {
    for (auto it = FBound.rbegin(); it != FBound.rend(); ++it)
      if (it->first == prefix) {
        uri = it->second;
        return true;
      }
    return false;
  }
  void Need(std::string_view prefix, const std::string& where) {
    std::string uri;
    if (prefix.empty() || prefix == "xml" || Bound(prefix, uri)) return;
    Fail("unbound prefix " + std::string(prefix) + " in " + where);
  }

  struct TOpen {
    std::string Name;
    std::size_t Bound;
  };
  std::vector<TOpen> FOpen;
  std::vector<std::pair<std::string, std::string>> FBound;
  bool FRootSeen = false;
};

std::string XmlProblem(const std::string& text) {
  TNamespaceCheck check;
  try {
    TXbBufferStream input(text);
    check.Parse(input);
    check.Finish();
  } catch (const std::exception& e) {
    return e.what();
  }
  return check.Problem;
}

bool IsXmlContentType(std::string_view type) {
  return type.ends_with("+xml") || type == "application/xml" || type == "text/xml";
}
} // namespace

namespace {
// The package's entries by name; false with the reason when it is no archive.
bool ReadParts(std::string_view package, std::map<std::string, std::string>& parts, std::string& error) {
  TPointerMemoryStream in;
  in.SetPointer(package.data(), static_cast<int64_t>(package.size()));
  TXLSZipArchive zip;
  try {
    zip.OpenRead(in);
    for (int i = 0; i < zip.Count(); ++i) {
      TMemoryStream out;
      zip.GetItems(i)->ExtractToStream(out);
      parts[zip.GetItems(i)->GetFileName()] = std::string(out.View());
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

const char* const ContentTypesName = "[Content_Types].xml";

std::map<std::string, std::string> TypesOf(const std::map<std::string, std::string>& parts) {
  std::map<std::string, std::string> defaults, overrides, types;
  const auto found = parts.find(ContentTypesName);
  TXbSimpleDOM dom;
  if (found != parts.end()) {
    try {
      dom.LoadFromString(found->second);
    } catch (const std::exception&) {
      dom.Clear();
    }
  }
  if (const TXbDOMNode* root = dom.Root().Count() > 0 ? dom.Root().GetItems(0) : nullptr) {
    for (int i = 0; i < root->Count(); ++i) {
      const TXbDOMNode& entry = *root->GetItems(i);
      const std::string type = entry.Attributes().GetValue("ContentType");
      if (entry.Name == "Default") defaults.emplace(UUnicode::AsciiLowerCase(entry.Attributes().GetValue("Extension")), type);
      else if (entry.Name == "Override") overrides.emplace(UUnicode::AsciiLowerCase(entry.Attributes().GetValue("PartName")), type);
    }
  }
  for (const auto& part : parts) {
    const std::string& name = part.first;
    if (name == ContentTypesName || name.ends_with("/")) continue;
    std::string& type = types[name];
    if (const auto o = overrides.find(UUnicode::AsciiLowerCase("/" + name)); o != overrides.end()) {
      type = o->second;
      continue;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) continue;
    if (const auto d = defaults.find(UUnicode::AsciiLowerCase(name.substr(dot + 1))); d != defaults.end()) type = d->second;
  }
  return types;
}
} // namespace

std::map<std::string, std::string> PartContentTypes(std::string_view package) {
  std::map<std::string, std::string> parts;
  std::string error;
  ReadParts(package, parts, error);
  return TypesOf(parts);
}

std::string WrittenPackageProblems(std::string_view package) {
  std::string problems;
  auto problem = [&](const std::string& part, const std::string& what) { problems += part + ": " + what + "\n"; };
  std::map<std::string, std::string> parts;
  if (std::string error; !ReadParts(package, parts, error)) {
    problem("(archive)", error);
    return problems;
  }
  const auto types = parts.find(ContentTypesName);
  if (types == parts.end()) {
    problem(ContentTypesName, "missing");
    return problems;
  }
  if (const std::string p = XmlProblem(types->second); !p.empty()) problem(types->first, p);
  for (const auto& [name, type] : TypesOf(parts)) {
    if (type.empty()) problem(name, "no content type");
    else if (IsXmlContentType(type))
      if (const std::string p = XmlProblem(parts.at(name)); !p.empty()) problem(name, p);
  }
  return problems;
}

void CheckEveryWrittenPackage() {
  TXLSWriteXLSX::PackageWritten = [](TStream& stream) {
    std::string bytes;
    int64_t position = 0;
    try {
      position = stream.GetPosition();
      bytes.resize(static_cast<std::size_t>(stream.GetSize()));
      stream.SetPosition(0);
      stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      stream.SetPosition(position);
    } catch (const std::exception&) {
      return; // a stream that can not be read back is the test's own business
    }
    const std::string problems = WrittenPackageProblems(bytes);
    if (!problems.empty()) ADD_FAILURE() << "The XLSX package just written is not sound:\n" << problems;
  };
}

TPackageCheckOff::TPackageCheckOff() : FSaved(std::move(TXLSWriteXLSX::PackageWritten)) {
  TXLSWriteXLSX::PackageWritten = nullptr;
}

TPackageCheckOff::~TPackageCheckOff() { TXLSWriteXLSX::PackageWritten = std::move(FSaved); }
