// Conditional formats, data validations and autofilters of existing XLS
// workbooks after the program edited and wrote them back.
#include <gtest/gtest.h>

#include "BIFF_Container.h"
#include "FeatureRewrite.h"
#include "UFileIO.h"
#include "WbDataWorksheet.h"
#include "XLSBook.h"

namespace {

// Their records, by group: FILTERMODE, AUTOFILTERINFO and AUTOFILTER;
// CONDFMT and CF; DVAL and DV. Each group keeps its own order; the groups
// stand where the writer puts them.
const char* const FormatRecordGroups[] = {"9B,9D,9E", "1B0,1B1", "1B2,1BE"};

// The formats and what they rely on: the rows (appended ones below the
// ranges) and the sheets' own names (an autofilter's _FilterDatabase).
const std::vector<std::string> Formats = {"conditional_formats", "conditional_format_ranges", "validations",
                                          "validation_formulas", "autofilter", "autofilter_columns",
                                          "rows", "local_names"};

const char* const LibreOffice = "xls/features/libreoffice-features.xls";
const char* const Gnumeric = "xls/features/gnumeric-features.xls";
const char* const Fixture = "fixtures/workbooks/libreoffice-features.xls";
// Formats on a sheet after the first: a filter with criteria, a validation
// list on the sheet "Other", a conditional format on "Other" too.
const char* const Formats2 = "xls/features/libreoffice-formats.xls";
// Formulas using names by their place in the name table, after two names
// local to the first sheet: see the fixtures' README.
const char* const LibreOfficeNames = "xls/features/libreoffice-names.xls";

// The formats and the formulas of every kind, which must keep naming the same
// names.
std::vector<std::string> FormatsAndFormulas() {
  std::vector<std::string> features = Formats;
  features.insert(features.end(), {"formulas", "conditional_format_formulas"});
  return features;
}

// With the first sheet its names _FilterDatabase (1) and Keys (4) go:
// MyList (2) becomes 1, Total (3) becomes 2, and the cell that summed Keys
// sums a #REF! reference, as in the spreadsheet itself.
const std::map<std::string, std::string> NamesAfterFirstSheet = {
    {"lo_names", "[\"MyList|book|Lists!$A$1:$A$3\",\"Total|book|SUM(MyList)\"]"},
    {"lo/Data/formulas",
     "[\"A1 =SUM(MyList)\",\"A2 =Total\",\"A3 =SUM(#REF!)\",\"B1 =A1+SUM(MyList)\",\"B2 =A2+SUM(MyList)\","
     "\"B3 =A3+SUM(MyList)\",\"B4 =A4+SUM(MyList)\",\"B5 =A5+SUM(MyList)\",\"C1 =SUM(MyList*2)\"]"},
};
// The validation's and the conditional format's references to MyList.
const std::vector<std::pair<std::string, std::string>> MyListRenumbered = {{"2302000000", "2301000000"}};

const std::vector<TRewriteCase> Cases = {
    {"LibreOfficeRewritten", LibreOffice, TBookEdit::Rewrite, "", Formats, {}, {}},
    {"LibreOfficeAppendedToTheFormattedSheet", LibreOffice, TBookEdit::Append, "Data", Formats, {}, {}},
    {"LibreOfficeOtherSheetReplaced", LibreOffice, TBookEdit::ReplaceSheet, "Other", Formats, {}, {}},
    {"LibreOfficeSheetAfterDeleted", LibreOffice, TBookEdit::DeleteSheet, "Other", Formats, {}, {}},
    {"GnumericRewritten", Gnumeric, TBookEdit::Rewrite, "", Formats, {}, {}},
    {"GnumericAppendedToTheFormattedSheet", Gnumeric, TBookEdit::Append, "Data", Formats, {}, {}},
    {"GnumericLastSheetReplaced", Gnumeric, TBookEdit::ReplaceSheet, "Tail", Formats, {}, {}},
    {"FixtureRewritten", Fixture, TBookEdit::Rewrite, "", Formats, {}, {}},
    {"FixtureAppendedToTheFormattedSheet", Fixture, TBookEdit::Append, "Data", Formats, {}, {}},
    {"FixtureHiddenSheetDeleted", Fixture, TBookEdit::DeleteSheet, "Hidden", Formats, {}, {}},
    {"FormatsRewritten", Formats2, TBookEdit::Rewrite, "", Formats, {}, {}},
    {"FormatsAppendedToTheFilteredSheet", Formats2, TBookEdit::Append, "Data", Formats, {}, {}},
    // The validation list and the filter range keep their sheets while the
    // sheet indexes before them move.
    {"FormatsFirstSheetDeleted", Formats2, TBookEdit::DeleteSheet, "Intro", Formats, {}, {}},
    {"FormatsFirstSheetReplaced", Formats2, TBookEdit::ReplaceSheet, "Intro", Formats, {}, {}},
    {"FormatsSecondFormattedSheetReplaced", Formats2, TBookEdit::ReplaceSheet, "Other", Formats,
     // The list's sheet is gone: its reference is an error now, as in the
     // spreadsheet itself when a sheet is deleted.
     {{"lo/Data/validation_formulas", "[\"D2:D11 #REF!\"]"}},
     {}},
    {"NamesRewritten", LibreOfficeNames, TBookEdit::Rewrite, "", FormatsAndFormulas(), {}, {}},
    {"NamesFirstSheetDeleted", LibreOfficeNames, TBookEdit::DeleteSheet, "Intro", FormatsAndFormulas(), NamesAfterFirstSheet,
     MyListRenumbered},
    {"NamesFirstSheetReplaced", LibreOfficeNames, TBookEdit::ReplaceSheet, "Intro", FormatsAndFormulas(), NamesAfterFirstSheet,
     MyListRenumbered},
    // A sheet without names of its own takes no name with it: the formulas
    // keep naming MyList (whose range is gone with the sheet).
    {"NamesLastSheetDeleted", LibreOfficeNames, TBookEdit::DeleteSheet, "Lists", FormatsAndFormulas(), {}, {}},
};

class FormatsRewrite : public ::testing::TestWithParam<TRewriteCase> {};

TEST_P(FormatsRewrite, KeepTheirSheetsAndRecords) {
  const TRewriteCase& c = GetParam();
  REQUIRE_TOOL("/usr/bin/python3 -c 'import olefile'", "Python's olefile");
  const std::string dir = MakeTestDir("formats-" + c.Name);
  const std::string source = std::string(STROVIX_TEST_DATA) + "/" + c.Fixture;
  const std::string written = ApplyEdit(c, dir);

  // The records of every sheet the edit leaves alone come back byte for byte,
  // their formulas' sheet references included: those go through EXTERNSHEET
  // entries, which are shifted in place. Name indexes that move are the
  // case's own rewrites.
  std::vector<int> rewritten(c.RecordBytes.size(), 0);
  for (const char* ids : FormatRecordGroups) {
    const auto before = SheetRecords(source, ids);
    const auto after = SheetRecords(written, ids);
    for (auto [sheet, records] : before) {
      if (sheet == c.Sheet && c.Edit != TBookEdit::Append) continue;
      for (std::string& record : records)
        for (std::size_t i = 0; i < c.RecordBytes.size(); ++i) {
          const auto& [from, to] = c.RecordBytes[i];
          for (std::size_t at = record.find(from); at != std::string::npos; at = record.find(from, at + to.size())) {
            record.replace(at, from.size(), to);
            ++rewritten[i];
          }
        }
      const auto found = after.find(sheet);
      EXPECT_EQ(found == after.end() ? std::vector<std::string>() : found->second, records) << sheet << " " << ids;
    }
    if (c.Edit == TBookEdit::ReplaceSheet) {
      EXPECT_EQ(after.count(c.Sheet), 0u) << "the replaced sheet's records stay";
    }
  }
  for (std::size_t i = 0; i < c.RecordBytes.size(); ++i)
    EXPECT_GT(rewritten[i], 0) << c.RecordBytes[i].first << " is in no record";

  REQUIRE_FEATURE_READERS();
  std::string error;
  const TFeatureLines was = FeatureLines(source, error);
  ASSERT_EQ(error, "");
  const TFeatureLines is = FeatureLines(written, error);
  ASSERT_EQ(error, "") << "outside readers cannot open the written file";
  ExpectFeaturesSurvive(c, was, is);
}

INSTANTIATE_TEST_SUITE_P(Edits, FormatsRewrite, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TRewriteCase>& info) { return info.param.Name; });

std::vector<std::string> Ids(const std::vector<std::string>& records) {
  std::vector<std::string> ids;
  for (const std::string& r : records) ids.push_back(r.substr(0, 4));
  return ids;
}

// The writer's places: the filter after DEFCOLWIDTH, the conditional formats
// after the merged cells, the validations after the hyperlinks and before the
// sheet protection options, whatever order the file had them in.
TEST(FormatRecords, StandWhereTheWriterPutsThem) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import olefile'", "Python's olefile");
  const std::string dir = MakeTestDir("format-places");
  const TRewriteCase c{"", Fixture, TBookEdit::Rewrite, "", {}, {}, {}};
  const auto records = SheetRecords(ApplyEdit(c, dir), "55,7D,9D,E5,1B0,1B1,1B2,1B8,1BE,867");
  EXPECT_EQ(Ids(records.at("Data")),
            (std::vector<std::string>{"0055", "009D", "007D", "007D", "007D", "00E5", "01B0", "01B1", "01B0", "01B8",
                                      "01B2", "01BE"}));
  // A sheet that had none gets none.
  EXPECT_EQ(Ids(records.at("Table")), (std::vector<std::string>{"0055", "007D"}));
}

// What the reader hands the sheets: the records for writing back, and for the
// model the filter's range and the columns with criteria.
TEST(FormatRecords, AreHeldByTheirSheet) {
  TXLSBook book;
  book.ReadFromFile(std::string(STROVIX_TEST_DATA) + "/" + Formats2);
  TBIFFContainer& biff = *book.Biff();
  struct {
    const char* Sheet;
    int Formats, Validations, FilterRecords;
  } expected[] = {{"Intro", 0, 0, 0}, {"Data", 1, 1, 4}, {"Other", 1, 0, 0}, {"Tail", 0, 0, 0}};
  ASSERT_EQ(biff.Sheets().Count(), 4);
  for (int i = 0; i < 4; ++i) {
    TSheet& sheet = *biff.Sheets().GetSheet(i);
    SCOPED_TRACE(sheet.GetName());
    EXPECT_EQ(sheet.GetName(), expected[i].Sheet);
    EXPECT_EQ(sheet.ConditionalFormats().FormatCount(), expected[i].Formats);
    EXPECT_EQ(sheet.Validations().ValidationCount(), expected[i].Validations);
    EXPECT_EQ(sheet.AutoFilters().Count(), expected[i].FilterRecords);
    const auto* filter = dynamic_cast<const TXLSAutofilter*>(book.Model().Worksheets().GetItems(i)->AutoFilter());
    ASSERT_NE(filter, nullptr) << "the class factory gives every sheet its autofilter";
    if (expected[i].FilterRecords == 0) {
      EXPECT_FALSE(filter->Ref.IsValid());
      EXPECT_EQ(filter->ColumnCount(), 0);
      continue;
    }
    EXPECT_EQ(filter->Owner(), book.Model().Worksheets().GetItems(i));
    EXPECT_EQ(filter->Ref.AsRefStr(), "A1:C11");
    ASSERT_EQ(filter->ColumnCount(), 2);
    EXPECT_EQ(filter->GetColumns(0)->ColId, 1);
    EXPECT_EQ(filter->GetColumns(1)->ColId, 0);
  }
  // A deleted sheet's records go with it; the others keep theirs.
  book.Delete(1, 1);
  EXPECT_EQ(biff.Sheets().GetSheet(0)->AutoFilters().Count(), 0);
  EXPECT_EQ(biff.Sheets().GetSheet(1)->ConditionalFormats().FormatCount(), 1);
}

} // namespace
