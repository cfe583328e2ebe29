// The database source options: one table, one query, a schema's chosen
// tables, their session keys (old ones included) and the readers they set up.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DBTestSupport.h"
#include "OdbcCallWatch.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "UFileUtil.h"
#include "ULobConvertOptions.h"
#include "UQuerySourceOptions.h"
#include "USchemaChoiceOptions.h"
#include "UTableItemMapSourceColumnOptions.h"
#include "UTableSourceOptions.h"

namespace {
// The stream is a temporary, so the file is written and closed before the path is returned. With
// no text given the file is still made, empty, which is how a test loads a session without keys.
std::string SessionFile(const std::string& name, const std::string& text = "") {
  const std::string file = MakeTestDir(name) + "/session.uld";
  std::ofstream(file) << text;
  return file;
}

// The default tells an absent key from one stored with an empty value, so a key that was never
// written fails the comparison with a readable word.
std::string Key(const std::string& file, const std::string& section, const std::string& key) {
  return TIniFile(file).ReadString(section, key, "<missing>");
}
} // namespace

class DBSourceOptions : public DB2Test {};

TEST_F(DBSourceOptions, SchemaPartStartsOnThePresetOrDefaultSchema) {
  TSourceSchemaOptions plain;
  EXPECT_EQ(plain.Schema, "DB2INST1");
  EXPECT_EQ(plain.ObjectList.Items(), (std::vector<std::string>{"EMPLOYEE", "O'NEIL", "ORDERS", "order items"}));
  // Setting the flag does not by itself fill the list here: the test calls RefreshObjectList
  // before it looks for the view, which then comes after the tables.
  plain.ShowViews = true;
  plain.RefreshObjectList();
  EXPECT_EQ(plain.ObjectList.Items().back(), "EMP_VIEW");
  // The preset has to be set before the next object is built, because that object is checked
  // straight after construction with no call to reload its schema.
  Factory->GetDBDictionary()->SetPresetSchema("SALES");
  TSourceSchemaOptions preset;
  EXPECT_EQ(preset.Schema, "SALES");
  EXPECT_EQ(preset.ObjectList.Items(), (std::vector<std::string>{"REGION"}));
}

// Follows one table from choosing columns to reading rows. NAME (index 1) is chosen before ID
// (index 0), so every later check also shows whether the order of choice or the table's own order
// counts.
TEST_F(DBSourceOptions, TableSourceSelectsTheChosenColumnsItself) {
  TTableSourceOptions so;
  so.SetSchema("DB2INST1");
  so.SetTable("EMPLOYEE");
  EXPECT_EQ(so.ItemName, "EMPLOYEE");
  so.Refresh();
  ASSERT_EQ(so.OriginColumnCount(), 15);
  EXPECT_EQ(so.SampleRows.size(), 5u);
  EXPECT_EQ(so.SampleRows[0][1], "Anna Müller");
  so.AddSelectedColumn(1, "NAME");
  so.AddSelectedColumn(0, "ID");
  so.PrepareConvert();
  // The columns stand in the order they were chosen, and the statement names them itself. That is
  // why the reader can be used directly, with column 0 being NAME and column 1 being ID.
  EXPECT_EQ(so.GetSelectSql(), "select \"NAME\",\"ID\" from \"DB2INST1\".\"EMPLOYEE\"");
  EXPECT_EQ(so.DBReader->Sql, so.GetSelectSql());
  EXPECT_EQ(so.DataReader(), &so.OriginReader()) << "no column-subset reader over a table";
  EXPECT_EQ(so.TableStruct().FieldNames.Items(), (std::vector<std::string>{"NAME", "ID"}));
  EXPECT_EQ(so.TableStruct().FieldTypes.at("ID"), TFieldType::ftInteger);
  // SALARY was not chosen, yet its database type is known: ColumnDBTypes covers the table's
  // columns, while FieldNames holds only the chosen ones.
  EXPECT_EQ(so.TableStruct().ColumnDBTypes.Value("SALARY"), "decimal(10,2)");
  EXPECT_EQ(so.TableStruct().GetDBType(), "DB2");
  const std::string info = so.GetInfo();
  EXPECT_NE(info.find("Source Field Delphi Type:\r\nNAME=ftString\r\nID=ftInteger\r\n"), std::string::npos) << info;
  // The two lists in the info run in different orders. The field types above follow the choice,
  // NAME then ID, whereas the database types begin with ID, the table's first column.
  EXPECT_NE(info.find("Source Field DB Type:\r\nID=integer\r\n"), std::string::npos) << info;
  EXPECT_EQ(so.GetSourceName(), "DB: " + UDBUtil::GetConnectionText(Connection()) + ", Table: DB2INST1.EMPLOYEE");
  EXPECT_EQ(so.GetShortName(), "EMPLOYEE");

  TDataReader& r = *so.DataReader();
  r.Open();
  EXPECT_EQ(r.GetColumnCount(), 2);
  EXPECT_EQ(r.GetRecordCount(), 5);
  EXPECT_EQ(r.GetValue(0), "Anna Müller");
  EXPECT_EQ(r.GetValue(1), "1");
  r.Close();
}

// A table prepared for a run has its column types from the catalog and its
// field names and types from the sample that prepared it, which described
// them as a select of no rows does, column for column: that select is not
// sent. Without a sample (the table is gone) it is, and its error reaches
// the caller as before.
TEST_F(DBSourceOptions, ATablesFieldTypesComeFromItsSampleAsFromASelectOfNoRows) {
  // The statements sent to the driver are the evidence here: first that the select of no rows is
  // absent, then, for a table that does not exist, that it is present.
  TTableSourceOptions so;
  so.SetSchema("DB2INST1");
  so.SetTable("EMPLOYEE");
  // Empties the record, so that what is taken after PrepareConvert was sent by PrepareConvert
  // alone.
  OdbcCallWatch::TakeStatements();
  so.PrepareConvert();
  std::vector<std::string> sent = OdbcCallWatch::TakeStatements();
  for (const std::string& statement : sent) EXPECT_EQ(statement.find("where 1=0"), std::string::npos) << statement;
  // A second structure is filled by the select of no rows itself and serves as the reference. It
  // runs after the statements were taken, so its own "where 1=0" cannot fail the loop above.
  auto none = NewSourceDBTableStruct();
  none->FetchFieldNamesAndTypes("select * from \"DB2INST1\".\"EMPLOYEE\" where 1=0");
  ASSERT_EQ(none->OriginFieldNames.Count(), 15);
  EXPECT_EQ(so.TableStruct().OriginFieldNames.Items(), none->OriginFieldNames.Items());
  EXPECT_EQ(so.TableStruct().FieldTypes, none->FieldTypes);
  EXPECT_EQ(so.TableStruct().FieldNames.Items(), none->FieldNames.Items()) << "every column chosen";
  EXPECT_EQ(so.TableStruct().ColumnDBTypes.Value("SALARY"), "decimal(10,2)");

  so.SetTable("NO_SUCH_TABLE");
  // Drops the column choice that belongs to EMPLOYEE before another table is prepared with the
  // same object.
  so.ClearSelectedColumns();
  EXPECT_THROW(so.PrepareConvert(), std::exception);
  sent = OdbcCallWatch::TakeStatements();
  // The record also holds the reference's select on EMPLOYEE by now, so the whole statement with
  // the missing table's name is looked for, not just its "where 1=0".
  EXPECT_NE(std::find(sent.begin(), sent.end(), "select * from \"DB2INST1\".\"NO_SUCH_TABLE\" where 1=0"), sent.end());
}

TEST_F(DBSourceOptions, AnEmptySchemaLeavesTheSchemaOut) {
  TTableSourceOptions so;
  so.SetSchema("");
  // The table's name is the catalog's, blanks at its ends included.
  so.SetTable(" EMP ");
  // The choice and the origin name are both put in by hand, and the statement is asked for without
  // Refresh or PrepareConvert. Only the building of the names is under test.
  so.AddSelectedColumn(0, "A");
  so.OriginColumnNames.Add("A");
  EXPECT_EQ(so.GetSelectSql(), "select \"A\" from \" EMP \"");
  EXPECT_EQ(so.GetSourceName(), "DB: " + UDBUtil::GetConnectionText(Connection()) + ", Table:  EMP ");
  EXPECT_EQ(so.GetShortName(), " EMP ");
}

// Saves one object, checks the raw keys, then loads them into a second one. The raw keys matter on
// their own: a key renamed in both saving and loading would still make the round trip but lose
// existing files.
TEST_F(DBSourceOptions, TableSessionKeysRoundTrip) {
  const std::string file = SessionFile("table-keys");
  TTableSourceOptions a;
  a.SetSchema("SALES");
  a.SetTable("REGION");
  a.SchemaOptions->ShowViews = true;
  a.AddSelectedColumn(1, "NAME");
  a.SaveToFile(file, "Convert");
  EXPECT_EQ(Key(file, "Convert", "SourceSchema"), "SALES");
  EXPECT_EQ(Key(file, "Convert", "SourceTable"), "REGION");
  EXPECT_EQ(Key(file, "Convert", "ShowViews"), "1");
  // One column is chosen, the one with index 1, and the value is 2: the file holds positions
  // counted from 1, not the number of columns.
  EXPECT_EQ(Key(file, "Convert", "Columns"), "2");
  EXPECT_EQ(Key(file, "Convert", "SelectedColumnNames"), "NAME");
  TTableSourceOptions b;
  // The fresh object has to differ first, or the equality after loading would prove nothing.
  EXPECT_FALSE(b.IsEqual(a));
  b.LoadFromFile(file, "Convert");
  EXPECT_TRUE(b.IsEqual(a));
  EXPECT_EQ(b.TableOptions->Schema, "SALES");
  EXPECT_TRUE(b.TableOptions->ShowViews);
  // Loading also brings the list of the schema's tables up to date: it holds what SALES has, not
  // the tables of the schema the object started on.
  EXPECT_EQ(b.SchemaOptions->ObjectList.Items(), (std::vector<std::string>{"REGION"}));

  // Older files name the schema and the table with the short keys.
  const std::string old = SessionFile("table-old-keys", "[Convert]\nSchema=SALES\nTable=REGION\n");
  TTableSourceOptions c;
  c.LoadFromFile(old, "Convert");
  EXPECT_EQ(c.GetSchema(), "SALES");
  EXPECT_EQ(c.GetTable(), "REGION");
}

// Covers when an old column list is taken. It counts in an "Unload" section, in any of the
// capitals tried here, and its names may be quoted. One unknown name discards the whole list:
// "ID,NO_SUCH_COLUMN" does not leave ID alone. In a "Convert" section both keys are passed over.
TEST_F(DBSourceOptions, LegacyColumnListsOfUnloadSections) {
  struct Case {
    const char* section;
    const char* keys;
    // A null here means that the list is not taken, and the source then has all 15 columns chosen
    // after PrepareConvert.
    const char* select;
  } cases[] = {
      {"Unload", "UnloadFields=ID,\"NAME\"", "select \"ID\",\"NAME\" from \"DB2INST1\".\"EMPLOYEE\""},
      {"unload", "SelectedFields=NAME,ID", "select \"NAME\",\"ID\" from \"DB2INST1\".\"EMPLOYEE\""},
      {"Unload", "UnloadFields=ID,NO_SUCH_COLUMN", nullptr},
      {"Convert", "SelectedFields=NAME\nUnloadFields=ID", nullptr},
  };
  for (const auto& c : cases) {
    const std::string file = SessionFile("legacy", std::string("[") + c.section +
                                                       "]\nSourceSchema=DB2INST1\nSourceTable=EMPLOYEE\n" + c.keys + "\n");
    TTableSourceOptions so;
    so.LoadFromFile(file, c.section);
    so.PrepareConvert();
    if (c.select) {
      EXPECT_EQ(so.GetSelectSql(), c.select) << c.keys;
      EXPECT_EQ(so.TableStruct().FieldNames.Count(), 2) << c.keys;
    } else {
      EXPECT_EQ(so.SelectedNames.Count(), 15) << c.section << " " << c.keys << ": all columns";
    }
  }
}

// Blanks around the statement go, and then one semicolon at the end, no more: "select 1;;" keeps
// its first semicolon, and "select 1 ;" keeps the blank that stood before it.
TEST_F(DBSourceOptions, QuerySourceRunsTheTrimmedStatement) {
  TQuerySourceOptions so;
  EXPECT_EQ(so.ItemName, "Data");
  EXPECT_EQ(so.Caption, "Data");
  struct Case {
    const char* sql;
    const char* run;
  } cases[] = {
      {"select 1 ;  \r\n", "select 1 "},
      {"select 1;;", "select 1;"},
      {"  select 1", "select 1"},
  };
  for (const auto& c : cases) {
    so.SqlOptions->Sql = c.sql;
    so.ConfigDataReader();
    EXPECT_EQ(so.DBReader->Sql, c.run) << c.sql;
    EXPECT_EQ(so.DBReader->Kind, "Query");
  }
  // The semicolon and line end are left on purpose, so that Refresh, PrepareConvert and the
  // reading below all run on a text that has to be trimmed first.
  so.SqlOptions->Sql = "select \"NAME\", \"REGION_ID\" from \"SALES\".\"REGION\" order by 2;\r\n";
  so.Refresh();
  EXPECT_EQ(so.OriginColumnNames.Items(), (std::vector<std::string>{"NAME", "REGION_ID"}));
  EXPECT_EQ(so.SampleRows.size(), 3u);
  so.AddSelectedColumn(1, "REGION_ID");
  so.PrepareConvert();
  EXPECT_EQ(so.TableStruct().FieldTypes.at("REGION_ID"), TFieldType::ftSmallint);
  // The info lists the query's fields as a whole, NAME included, although only REGION_ID is
  // chosen.
  EXPECT_NE(so.GetInfo().find("Source Field Delphi Type:\r\nNAME=ftString\r\nREGION_ID=ftSmallint"), std::string::npos) << so.GetInfo();
  TDataReader* r = so.DataReader();
  EXPECT_NE(r, &so.OriginReader()) << "a query's chosen columns come through the column-subset reader";
  r->Open();
  // Only REGION_ID is left, so index 0 now stands for the query's second column, and "order by 2"
  // brings its lowest value first.
  EXPECT_EQ(r->GetColumnCount(), 1);
  EXPECT_EQ(r->GetValue(0), "1");
}

// 84 characters are shown whole. From 85 on the name is the first 80 and " ...", which makes 84
// again, so a cut name is never longer than the longest whole one.
TEST_F(DBSourceOptions, QuerySourceNameIsCutFrom85Characters) {
  TQuerySourceOptions so;
  so.SqlOptions->Sql = std::string(84, 'q');
  EXPECT_EQ(so.GetSourceName(), so.SqlOptions->Sql);
  so.SqlOptions->Sql = std::string(85, 'q');
  EXPECT_EQ(so.GetSourceName(), std::string(80, 'q') + " ...");
  // 83 letters and one "ü" are 84 characters but 85 bytes in UTF-8, so a count of bytes would cut
  // this name.
  so.SqlOptions->Sql = std::string(83, 'q') + "ü";
  EXPECT_EQ(so.GetSourceName(), so.SqlOptions->Sql) << "characters, not bytes";
}

// Every typed text reads back as typed, whatever its line ends and whatever
// it holds that looks like a mark; the values files hold today read as before.
TEST_F(DBSourceOptions, QueryTextSurvivesTheSessionFile) {
  // A session value is one line, so line ends are stored as marks: CR LF as {<br>}, a lone LF as
  // {<lf>}, a lone CR as {<cr>}. A typed "{<" is stored as "{<{>}", so that text looking like a
  // mark is not read as one: "{<br>}" becomes "{<{>}br>}". In "\n\r\n\r\r" the pair is taken
  // together, giving lf, br, cr, cr.
  struct Case {
    const char* sql;
    const char* stored;
  } typed[] = {
      {"select 1\r\nfrom t", "select 1{<br>}from t"},
      {"select 1\nfrom t\n where x", "select 1{<lf>}from t{<lf>} where x"},
      {"a\rb", "a{<cr>}b"},
      {"a\n\r\n\r\rb\n", "a{<lf>}{<br>}{<cr>}{<cr>}b{<lf>}"},
      {"x = '{<br>}'", "x = '{<{>}br>}'"},
      {"x = '{<lf>}{<{>}' or y = '{<'", "x = '{<{>}lf>}{<{>}{>}' or y = '{<{>}'"},
      {"{{<br>}\r\n{<", "{{<{>}br>}{<br>}{<{>}"},
      {"  select '\"a\"' \t", "  select '\"a\"' \t"},
  };
  for (const auto& c : typed) {
    SCOPED_TRACE(c.sql);
    const std::string file = SessionFile("query-keys");
    TQuerySourceOptions a;
    a.SqlOptions->Sql = c.sql;
    a.SaveToFile(file, "Convert");
    EXPECT_EQ(Key(file, "Convert", "Sql"), c.stored);
    // Another key is written into the same file afterwards, so the stored text also has to survive
    // a later write, with its quotes and the blanks at its ends.
    TIniFile(file).WriteString("Convert", "After", "kept");
    TQuerySourceOptions b;
    b.LoadFromFile(file, "Convert");
    EXPECT_EQ(b.SqlOptions->Sql, c.sql);
    EXPECT_EQ(Key(file, "Convert", "After"), "kept");
  }
  // These go one way only, from file to text. A "{<" that begins no complete mark, and a "<br>}"
  // without its brace, stay as they are.
  struct Stored {
    const char* value;
    const char* loaded;
  } today[] = {
      {"select 1{<br>}from t{<br>}", "select 1\r\nfrom t\r\n"},
      {"x = '{<' or y = '<br>}{<b'", "x = '{<' or y = '<br>}{<b'"},
  };
  for (const auto& c : today) {
    SCOPED_TRACE(c.value);
    const std::string file = SessionFile("query-today", std::string("[Convert]\nSql=") + c.value + "\n");
    TQuerySourceOptions b;
    b.LoadFromFile(file, "Convert");
    EXPECT_EQ(b.SqlOptions->Sql, c.loaded);
  }
}

// Items with a blank, a comma or a quote are put in quotes, with inner quotes doubled, and an
// empty item is written as "" so that it is not lost. Reading is looser: in "A B, C," a blank
// parts items as a comma does, a comma and the blank after it part them once, and the last comma
// leaves an empty item.
TEST(SourceItemsOptions, DelimitedTextAndOlderKeys) {
  const std::vector<std::string> items{"A", "order items", "x,y", "say \"hi\"", ""};
  const std::string text = TSourceItemsOptions::DelimitedText(items);
  EXPECT_EQ(text, "A,\"order items\",\"x,y\",\"say \"\"hi\"\"\",\"\"");
  EXPECT_EQ(TSourceItemsOptions::SplitDelimitedText(text), items);
  EXPECT_EQ(TSourceItemsOptions::SplitDelimitedText("A B, C,"), (std::vector<std::string>{"A", "B", "C", ""}));
  EXPECT_TRUE(TSourceItemsOptions::SplitDelimitedText("").empty());

  // SelectedItems wins over Tables when both are there. In TableMaps each entry is a flag, "#" and
  // a name, and only the entries flagged True or 1 become items, so A and C are kept out of four.
  struct Case {
    const char* keys;
    std::vector<std::string> items;
  } cases[] = {
      {"SelectedItems=T1,T2\nTables=X", {"T1", "T2"}},
      {"Tables=X,Y", {"X", "Y"}},
      {"Collections=C", {"C"}},
      {"TableMaps=True#A|False#B|1#C|0#D", {"A", "C"}},
      {"", {}},
      // The earlier writer's quoted items with blanks at their ends, which
      // the file's reader would take as its own quotes.
      {"SelectedItems=\" lead\"", {" lead"}},
      {"SelectedItems=\" lead\",\"trail \"", {" lead", "trail "}},
      {"SelectedItems=\"\" lead\"\"", {" lead"}},
  };
  for (const auto& c : cases) {
    const std::string file = SessionFile("items", std::string("[S]\n") + c.keys + "\n");
    TSourceItemsOptions o;
    o.LoadFromFile(file, "S");
    EXPECT_EQ(o.Items.Items(), c.items) << c.keys;
  }
  // A flag that is no boolean is a conversion error, and an entry without "#" is refused as well
  // rather than skipped.
  EXPECT_THROW(TSourceItemsOptions::ParseTableMaps("maybe#A"), EConvertError);
  EXPECT_THROW(TSourceItemsOptions::ParseTableMaps("True#A|B"), Exception);

  const std::string file = SessionFile("items-save");
  TSourceItemsOptions a, b;
  a.SetItems(items);
  a.SaveToFile(file, "S");
  b.LoadFromFile(file, "S");
  EXPECT_TRUE(a.IsEqual(b));
}

// "REGION" and "region" are both in the list, which makes the lookup's preference for the exact
// spelling visible; "Other" has no such twin and is found as "OTHER".
TEST_F(DBSourceOptions, SchemaChoiceAppliesItsTables) {
  TSchemaChoiceOptions choice;
  EXPECT_THROW(choice.GetFirstItem(), Exception);
  choice.SchemaOptions->Schema = "SALES";
  choice.ItemsOptions->SetItems({"REGION", "Other", "region"});
  EXPECT_EQ(choice.GetFirstItem(), "REGION");
  EXPECT_EQ(choice.GetItemCount(), 3);
  // A quoted table name finds itself in its own spelling; other capitals
  // find a table only when no table is spelled so.
  EXPECT_EQ(choice.IndexOfItem("REGION"), 0);
  EXPECT_EQ(choice.IndexOfItem("region"), 2);
  EXPECT_EQ(choice.IndexOfItem("OTHER"), 1);
  EXPECT_EQ(choice.IndexOfItem("nope"), -1);
  EXPECT_EQ(choice.GetContainerName(), "SALES");
  TTableSourceOptions table;
  choice.ApplyItem(table, 1);
  EXPECT_EQ(table.GetSchema(), "SALES");
  EXPECT_EQ(table.TableOptions->Schema, "SALES");
  EXPECT_EQ(table.GetTable(), "Other");
  // Items are tables, so only a table source can take one. The error names the type it wanted and
  // the type it was given.
  TQuerySourceOptions query;
  EXPECT_EQ(ErrorOf([&] { choice.ApplyItem(query, 0); }), "Cast Error: TObject to TTableSourceOptions, Real type: TQuerySourceOptions");
  // Without a schema the container is named after the connection's database.
  choice.SchemaOptions->Schema = "";
  EXPECT_EQ(choice.GetContainerName(), Connection().Database);

  const std::string file = SessionFile("choice");
  // Puts the schema back before saving, since the lines above had emptied it.
  choice.SchemaOptions->Schema = "SALES";
  choice.SaveToFile(file, "S");
  TSchemaChoiceOptions loaded;
  loaded.LoadFromFile(file, "S");
  EXPECT_TRUE(loaded.IsEqual(choice));
  EXPECT_EQ(Key(file, "S", "SelectedItems"), "REGION,Other,region");
}

TEST(TableItemMapSourceColumnOptions, NamesFromTheTableList) {
  TItemMapItems entries;
  TTableItemMapSourceColumnOptions o;
  // The options work on a list they do not own, so it is declared before them and outlives them.
  o.Entries = &entries;
  // The same object loads all three files in turn. The names stay at A and B, so a load replaces
  // the earlier entries instead of adding to them.
  for (const char* keys : {"SelectedItems=A,B", "SelectedTables=A,B", "Tables=A,B"}) {
    const std::string file = SessionFile("itemmap", std::string("[S]\n") + keys + "\n");
    o.LoadFromFile(file, "S");
    EXPECT_EQ(o.GetItemNames(), (std::vector<std::string>{"A", "B"})) << keys;
    EXPECT_TRUE(entries[0]->Ticked);
  }
}

TEST(LobConvertOptions, FlagsAndKeys) {
  TLobConvertOptions a;
  EXPECT_TRUE(a.ExportClob);
  EXPECT_FALSE(a.ExportBlob);
  const std::string file = SessionFile("lob");
  a.ExportBlob = true;
  a.SaveToFile(file, "S");
  EXPECT_EQ(Key(file, "S", "ExportBlob"), "1");
  EXPECT_EQ(Key(file, "S", "ExportClob"), "1");
  TLobConvertOptions b;
  EXPECT_FALSE(b.IsEqual(a));
  b.LoadFromFile(file, "S");
  EXPECT_TRUE(b.IsEqual(a));
  // ExportClob starts as true, but that default holds only until a load: a session without the key
  // turns it off.
  TLobConvertOptions missing;
  missing.LoadFromFile(SessionFile("lob-empty"), "S");
  EXPECT_FALSE(missing.ExportClob) << "a missing key reads as false";
  missing.Assign(a);
  EXPECT_TRUE(missing.IsEqual(a));
}

// Stands outside the DB2Test fixture, so nothing publishes the source factories. It also holds
// after fixture tests in the same process, because their TearDown sets the globals back to null.
TEST(DBSourceOptionsUnbound, NeedTheSourceFactories) {
  EXPECT_THROW(TTableSourceOptions(), Exception);
}

// Within a run the column types of a schema choice's tables come from one
// catalog statement, and each item that takes every column reads its rows
// from its whole sample; a run reads the types anew, whatever an earlier
// run that stopped early read ahead. An item with chosen columns samples its
// first rows and selects its columns, as outside a run.
TEST_F(DBSourceOptions, ARunOfASchemasTablesReadsTheirColumnTypesAtOnce) {
  const std::vector<std::string> tables = {"EMPLOYEE", "O'NEIL", "order items", "ORDERS"};
  std::vector<std::vector<std::string>> expected;
  // The expected types are read table by table before the run begins, and the record is emptied
  // after that, so these catalog reads are not counted.
  for (const std::string& table : tables) expected.push_back(Factory->GetDBDictionary()->GetDBFieldTypes("DB2INST1", table));
  TSchemaChoiceOptions choice;
  choice.SchemaOptions->Schema = "DB2INST1";
  choice.ItemsOptions->SetItems(tables);
  TTableSourceOptions so;
  // One source object serves all the items, as in a run. The column choice is cleared after each
  // ApplyItem, because PrepareConvert fills it with all columns of the table and the next table
  // has others.
  const auto item = [&](int i) {
    SCOPED_TRACE(tables[static_cast<std::size_t>(i)]);
    choice.ApplyItem(so, i);
    so.ClearSelectedColumns();
    so.Refresh();
    so.PrepareConvert();
    EXPECT_EQ(so.TableStruct().ColumnDBTypes.Items(), expected[static_cast<std::size_t>(i)]);
    EXPECT_EQ(so.DBReader->Sql, "select * from " + so.DBHelper->GetQualifiedName("DB2INST1", tables[static_cast<std::size_t>(i)]));
    so.DBReader->Open();
    EXPECT_GT(so.DBReader->GetColumnCount(), 0);
    so.DBReader->Close();
  };
  // Each call also empties the record, so a count covers only what was sent since the last time
  // statements were taken.
  const auto catalogStatements = [] {
    const std::vector<std::string> sent = OdbcCallWatch::TakeStatements();
    return std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.starts_with("SELECT COLNAME"); });
  };
  so.DBReader->SetInRun(true);
  OdbcCallWatch::TakeStatements();
  for (int i = 0; i < 4; ++i) item(i);
  EXPECT_EQ(catalogStatements(), 1);
  so.DBReader->SetInRun(false);

  // A run that stopped after its first item, then a run of the later ones.
  so.DBReader->SetInRun(true);
  item(0);
  so.DBReader->SetInRun(false);
  // Discards what the stopped run sent, its catalog statement included. The one counted below can
  // then only come from the later run.
  OdbcCallWatch::TakeStatements();
  so.DBReader->SetInRun(true);
  item(1);
  item(2);
  EXPECT_EQ(catalogStatements(), 1) << "read anew by the later run";

  // Still inside the second run, the first table is taken again, now with two chosen columns.
  choice.ApplyItem(so, 0);
  so.ClearSelectedColumns();
  so.AddSelectedColumn(1, "NAME");
  so.AddSelectedColumn(0, "ID");
  so.Refresh();
  so.PrepareConvert();
  EXPECT_EQ(so.DBReader->Sql, so.GetSelectSql());
  EXPECT_EQ(so.TableStruct().ColumnDBTypes.Items(), expected[0]);
  so.DBReader->SetInRun(false);
  // The record was last emptied by the count above, so it holds only the statements of the item
  // with chosen columns and not the whole selects of the items before it.
  const std::vector<std::string> sent = OdbcCallWatch::TakeStatements();
  EXPECT_GE(std::count(sent.begin(), sent.end(), "select * from \"DB2INST1\".\"EMPLOYEE\" fetch first 10 rows only"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "select * from \"DB2INST1\".\"EMPLOYEE\""), 0) << "no whole sample";
}
