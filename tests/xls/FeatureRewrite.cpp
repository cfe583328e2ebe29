/*
 * Runs one edit on a copy of a fixture workbook and compares what outside Python scripts report
 * about it before and after. ApplyEdit produces the edited file, FeatureLines turns a script's
 * tab-separated output into a key-to-value map, and ExpectFeaturesSurvive derives the expected map
 * from the earlier one and the kind of edit. SheetRecords gives a lower-level view, raw records
 * grouped by sheet. The readings are only linked through the maps the caller passes on, so the
 * fixture has to be read as well as the edited file.
 */
#include "FeatureRewrite.h"

#include <sstream>

#include "UDirectExcelWriter.h"
#include "UFileIO.h"
#include "XLSBook.h"

namespace {
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The value an empty sheet shows for a fact of that form.
std::string EmptyLike(const std::string& value) {
  if (value.empty()) return value;
  // The first character tells the JSON form: "[1,2]" becomes "[]", while a bare 12 falls to the
  // default and becomes "0".
  switch (value[0]) {
    case '[': return "[]";
    case '{': return "{}";
    case '"': return "\"\"";
    default: return "0";
  }
}

// "lo/SHEET/FEATURE" or "xlrd/SHEET/FEATURE" split at the first and the last
// slash (sheet names may hold slashes, feature names do not).
bool SplitKey(const std::string& key, std::string& where, std::string& sheet, std::string& feature) {
  const std::size_t first = key.find('/');
  const std::size_t last = key.rfind('/');
  // A key with no slash or only one is refused. "lo/A/B/charts" has its slashes at 2 and 6, which
  // gives "lo", "A/B" and "charts".
  if (first == std::string::npos || first == last) return false;
  where = key.substr(0, first);
  sheet = key.substr(first + 1, last - first - 1);
  feature = key.substr(last + 1);
  return true;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& s : list)
    if (s == item) return true;
  return false;
}

// The JSON list of names without one of them.
std::string Without(const std::string& list, const std::string& name) {
  // The quotes are part of the search, so removing "A" leaves "AB" alone.
  const std::string quoted = "\"" + name + "\"";
  std::string result = list;
  // One neighbouring comma goes with the name so the list stays well formed: ["A","B"] without A
  // loses "A", and without B loses ,"B". The last branch serves a list of one name. Matching
  // relies on there being no space between a name and its comma.
  if (std::size_t at = result.find(quoted + ","); at != std::string::npos)
    result.erase(at, quoted.size() + 1);
  else if (std::size_t at2 = result.find("," + quoted); at2 != std::string::npos)
    result.erase(at2, quoted.size() + 1);
  else if (std::size_t at3 = result.find(quoted); at3 != std::string::npos)
    result.erase(at3, quoted.size());
  return result;
}

int SheetIndex(TXLSBook& book, const std::string& name) {
  for (int i = 0; i < book.Count(); ++i)
    if (book.GetItems(i)->GetName() == name) return i;
  ADD_FAILURE() << "no sheet " << name;
  return -1;
}
} // namespace

void PrintTo(const TRewriteCase& c, std::ostream* os) { *os << c.Name; }

TFeatureLines FeatureLines(const std::string& file, std::string& error) {
  // The cases of one fixture read it again and again, and each reading starts
  // LibreOffice: what a file's bytes gave once, they give again.
  static std::map<std::string, TFeatureLines> known;
  const std::string bytes = ReadWholeFile(file);
  // The key is the content, not the path, because an edit can change a file in place under the
  // same name.
  if (const auto found = known.find(bytes); found != known.end()) return found->second;
  TFeatureLines lines;
  std::string out;
  // Standard error is merged into the output so that a failing run leaves its message for the
  // caller's error.
  const int status = CaptureOutput("/usr/bin/python3 " XLS_TEST_DIR "/feature_lines.py " + Quoted(file) + " 2>&1", out);
  if (status != 0) {
    error = out.empty() ? "feature_lines.py failed" : out;
    return lines;
  }
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    // Lines without a tab, such as warnings from the tools, are dropped.
    if (tab != std::string::npos) lines[line.substr(0, tab)] = line.substr(tab + 1);
  }
  // Only a successful run gets here, so a failed reading is tried again on the next call.
  known.emplace(bytes, lines);
  return lines;
}

std::map<std::string, std::vector<std::string>> SheetRecords(const std::string& file, const std::string& ids) {
  std::map<std::string, std::vector<std::string>> records;
  std::string out;
  const int status =
      CaptureOutput("/usr/bin/python3 " XLS_TEST_DIR "/biff_records.py " + Quoted(file) + " " + ids + " 2>&1", out);
  EXPECT_EQ(status, 0) << out;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string rest = line.substr(tab + 1);
    // Only the tab between id and data becomes a space. Records are then appended in output order,
    // and repeated ones are kept.
    if (const std::size_t data = rest.find('\t'); data != std::string::npos) rest[data] = ' ';
    records[line.substr(0, tab)].push_back(rest);
  }
  return records;
}

std::string ApplyEdit(const TRewriteCase& c, const std::string& dir) {
  std::string bytes;
  EXPECT_EQ(UFileIO::ReadFileBytes(std::string(STROVIX_TEST_DATA) + "/" + c.Fixture, bytes), 0) << c.Fixture;
  const std::string file = dir + "/book.xls";
  EXPECT_EQ(UFileIO::ReplaceFileBytes(file, bytes), 0);
  // Rewrite and DeleteSheet write to this second path and leave book.xls as copied; the Excel
  // destination edits book.xls itself, so callers must use the returned path.
  const std::string written = dir + "/written.xls";
  switch (c.Edit) {
    case TBookEdit::Rewrite: {
      TXLSBook book;
      book.ReadFromFile(file);
      book.WriteToFile(written);
      return written;
    }
    case TBookEdit::DeleteSheet: {
      TXLSBook book;
      book.ReadFromFile(file);
      book.Delete(SheetIndex(book, c.Sheet), 1);
      book.WriteToFile(written);
      return written;
    }
    case TBookEdit::Append:
    case TBookEdit::ReplaceSheet: {
      // As the Excel destination runs for an existing workbook.
      TDirectExcelWriter writer;
      writer.SetFileName(file);
      writer.FieldNames = {"ID", "NAME"};
      writer.SourceColumns = writer.FieldNames;
      writer.SetSheetName(c.Sheet);
      // An empty save type selects appending to the sheet.
      writer.SetSaveType(c.Edit == TBookEdit::ReplaceSheet ? "Replace" : "");
      writer.BeforeWork();
      for (int i = 0; i < EditRows; ++i) {
        writer.SetValue(0, std::to_string(100 + i));
        writer.SetValue(1, "added " + std::to_string(i));
        writer.Write();
      }
      writer.AfterWork();
      return file;
    }
  }
  return file;
}

void ExpectFeaturesSurvive(const TRewriteCase& c, const TFeatureLines& before, const TFeatureLines& after) {
  TFeatureLines expected;
  for (const auto& [key, value] : before) {
    // The sheet order and the names are handled before the feature filter, so they are compared
    // even when a case does not list them.
    if (key == "order") {
      expected[key] = c.Edit == TBookEdit::DeleteSheet ? Without(value, c.Sheet) : value;
      continue;
    }
    if (key == "names") {
      // Names local to a deleted or replaced sheet go with it; the sheets'
      // own lists below say which.
      if (c.Edit == TBookEdit::Rewrite || c.Edit == TBookEdit::Append) expected[key] = value;
      continue;
    }
    std::string where, sheet, feature;
    if (!SplitKey(key, where, sheet, feature)) continue;
    if (!Contains(c.Features, feature)) continue;
    // A plain rewrite must keep every sheet, including the one the case names.
    if (sheet != c.Sheet || c.Edit == TBookEdit::Rewrite) {
      expected[key] = value;
      continue;
    }
    if (c.Edit == TBookEdit::DeleteSheet) continue;
    if (feature == "rows")
      expected[key] = std::to_string(c.Edit == TBookEdit::Append ? std::stoi(value) + EditRows : EditRows + 1);
    else
      expected[key] = c.Edit == TBookEdit::ReplaceSheet ? EmptyLike(value) : value;
  }
  // Applied last, so these values override the ones derived above and can add keys that the
  // feature filter left out.
  for (const auto& [key, value] : c.Changed) expected[key] = value;
  for (const auto& [key, value] : expected) {
    const auto found = after.find(key);
    // A lost key is compared as "(missing)", so the failure names it and the end iterator is not
    // dereferenced.
    EXPECT_EQ(found == after.end() ? std::string("(missing)") : found->second, value) << key;
  }
}
