/*
 * Saves sessions to INI files in test directories, loads them again and compares the two, along
 * with the files' modes, backups and key order. Tests hold a TFactoryScope and call Tables()
 * before they build or load a session, so that the tables EMP and DEPT exist by then. A session
 * comes from NewSession with a convert type, is filled through casts to the concrete option
 * classes, goes out by SaveToFile and comes back by LoadSession. Other tests write the INI text by
 * hand, to reach legacy keys, oversized files and shapes that do not fit the extension.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "MruList.h"
#include "SessionFixture.h"
#include "TestSupport.h"

namespace {
// A reader of our own for the test, independent of the INI code under test:
// the keys of one section in file order.
std::vector<std::pair<std::string, std::string>> SectionKeys(const std::string& file, const std::string& section) {
  // The whole text is taken first, so the file is no longer in use while the lines are walked.
  std::istringstream in(ReadWholeFile(file));
  std::vector<std::pair<std::string, std::string>> keys;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // getline leaves the CR of a CRLF file on the line; with it "[Unload]\r" would not equal the
    // wanted header and values would end in a stray CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Any other header ends the section, and a second header of the same name opens it again, so
      // its keys are appended to the first ones.
      inside = line == "[" + section + "]";
      continue;
    }
    const auto eq = line.find('=');
    // The split is at the first '=', so "A=b=c" gives key "A" and value "b=c"; a line without '='
    // is skipped.
    if (inside && eq != std::string::npos) keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return keys;
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::vector<std::string> names;
  for (const auto& k : keys) names.push_back(k.first);
  return names;
}

void Tables() {
  // Assigning by name replaces an earlier table of that name, so both start with exactly one row,
  // whatever was there before.
  for (const char* t : {"EMP", "DEPT"}) MemTables()[t] = TMemTable{{"ID", "NAME"}, {{"1", "x"}}};
}
} // namespace

TEST(Session, OneToOneSavedInModelOrderKeepingForeignSections) {
  TFactoryScope scope;
  Tables();
  const std::string dir = MakeTestDir("session-1to1");
  const std::string file = dir + "/emp.uld";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before SaveToFile meets it.
  std::ofstream(file) << "[SourceDB]\nDatabase=SAMPLE\n";
  auto session = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemToFlat"));
  session->SourceSetOptions().SourceOptions().SetSourceItem("EMP");
  // The reference form of dynamic_cast throws std::bad_cast if the convert type did not produce a
  // file destination, so the test stops here instead of filling the wrong object.
  auto& dest = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions());
  dest.DestFileOptions().DestFile = dir + "/emp.csv";
  dest.DestFileOptions().Encoding = "UTF-8";
  dest.AddField({"ID", "", "", false});
  session->MiscOptions().ErrorsToAllow = 7;
  session->SaveToFile(file);

  // The backup must hold the bytes from before the save, which is the foreign section alone.
  EXPECT_EQ(ReadWholeFile(file + ".bak"), "[SourceDB]\nDatabase=SAMPLE\n");
  EXPECT_EQ(SectionKeys(file, "SourceDB").size(), 1u);
  // Comparing whole vectors checks order as well as content: a key that is added, lost or moved
  // fails here, so a new option has to be entered at its place.
  EXPECT_EQ(Names(SectionKeys(file, "Unload")),
            (std::vector<std::string>{"ConvertType", "SourceType", "DestType", "SourceStoreType", "MemTable", "Columns",
                                      "SelectedColumnNames", "MapColumns", "DestFile", "Encoding", "CsvHeader", "Fields",
                                      "LoadRowsType", "LoadRows", "SkipRows", "ErrorsToAllow", "LogFile"}));

  auto loaded = scope.Factory->LoadSession(file);
  EXPECT_TRUE(loaded->IsEqual(*session));
  // The order matters: the save makes the session unchanged, and only the edit from 7 to 8 after
  // it may turn IsChanged to true. The comparison with the loaded session therefore comes before
  // the edit.
  EXPECT_FALSE(session->IsChanged());
  session->MiscOptions().ErrorsToAllow = 8;
  EXPECT_TRUE(session->IsChanged());
  EXPECT_EQ(loaded->GetDescription(), "From : mem:EMP\r\nTo : File: " + dir + "/emp.csv Csv");
  TMruList recent;
  recent.SetSubKey("Software\\Korvali\\Strovix\\TableSessions");
  // The test never adds the file to the list itself, so the save or the load above must have put
  // it at the front.
  EXPECT_EQ(recent.GetItems().front(), file);
}

// A session file holds the logon's password: it and its backup are for the
// owner only, whatever the umask, also where the earlier file was readable
// by others.
TEST(Session, TheFileAndItsBackupAreForTheOwnerOnly) {
  TFactoryScope scope;
  Tables();
  // Under mask 022 a file created with the usual 0666 ends up as 0644, so a result of 0600 has to
  // come from the save and not from the mask.
  const mode_t old = ::umask(022);
  // A file that cannot be read by stat gives 0, which never equals 0600, so a missing file or
  // backup fails the check too.
  const auto mode = [](const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const std::string file = MakeTestDir("session-modes") + "/emp.uld";
  auto session = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemToFlat"));
  session->SourceSetOptions().SourceOptions().SetSourceItem("EMP");
  session->SaveToFile(file);
  EXPECT_EQ(mode(file), 0600u);
  // The file is opened up to 0644 before the second save, which turns it into the backup: the new
  // file and the backup both have to come out as 0600.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  session->SaveToFile(file);
  EXPECT_EQ(mode(file), 0600u);
  EXPECT_EQ(mode(file + ".bak"), 0600u);
  ::umask(old);
}

TEST(Session, ManyItemShapesRoundTrip) {
  TFactoryScope scope;
  Tables();
  const std::string dir = MakeTestDir("session-n");
  // One pass writes many tables into one file, the other many tables into a folder; the steps they
  // share run for both.
  for (const char* type : {"MemSetToFlat", "MemSetToFlatSet"}) {
    auto session = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(type));
    auto& set = dynamic_cast<TNItemSourceSetOptions&>(session->SourceSetOptions());
    dynamic_cast<TMemChoiceOptions&>(set.ChoiceOptions()).Tables = {"EMP", "DEPT"};
    set.SourceOptions().SetSourceItem("EMP");
    // The pointer form of dynamic_cast gives null instead of throwing, so the names are set only
    // in the pass whose map is many to many.
    if (auto* map = dynamic_cast<TNToNItemMapOptions*>(&session->ItemMapOptions()))
      map->SourceColumnOptions().SetItemNames({"EMP", "DEPT"});
    if (session->ConvertTypeOptions().IsNToN()) {
      auto& contain = dynamic_cast<TFolderContainOptions&>(
          dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions()).ContainOptions());
      contain.FolderOptions().DestFolder = dir + "/out";
      contain.FolderOptions().Encoding = "UTF-8";
    } else {
      auto& file = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions()).DestFileOptions();
      file.DestFile = dir + "/all.csv";
      file.Encoding = "UTF-8";
    }
    // The extension follows the shape, so the two passes do not overwrite each other and the key
    // check after the loop can read s.ula.
    const std::string file = dir + "/s" + (session->ConvertTypeOptions().IsNToN() ? ".ula" : ".uls");
    session->SaveToFile(file);
    auto loaded = scope.Factory->LoadSession(file);
    EXPECT_TRUE(loaded->IsEqual(*session)) << type;
    EXPECT_EQ(loaded->GetItemCount(), 2) << type;
    EXPECT_EQ(loaded->SourceSetOptions().SourceOptions().ItemName, "EMP") << type;
  }
  const auto keys = SectionKeys(dir + "/s.ula", "Unload");
  // Compared with one table into one file, Tables stands before MemTable, DestFolder takes the
  // place of DestFile, and there is no Fields key.
  EXPECT_EQ(Names(keys), (std::vector<std::string>{"ConvertType", "SourceType", "DestType", "SourceStoreType",
                                                    "Tables", "MemTable", "Columns", "SelectedColumnNames",
                                                    "MapColumns", "DestFolder", "Encoding", "CsvHeader",
                                                    "LoadRowsType", "LoadRows", "SkipRows", "ErrorsToAllow",
                                                    "LogFile"}));
}

// Every option reads its own keys; the file is read once for all of them, so
// a file replaced by another program while a session loads gives the session
// as it was when the load began, never part of each version.
TEST(Session, FileReplacedWhileLoadingGivesOneVersion) {
  TFactoryScope scope;
  Tables();
  const std::string dir = MakeTestDir("session-replaced");
  // Saves a session and also returns it, so the caller keeps an object in memory to compare with
  // whatever the file later gives.
  auto make = [&](const std::string& file, std::vector<std::string> tables, int errors) {
    auto session = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemSetToFlat"));
    auto& set = dynamic_cast<TNItemSourceSetOptions&>(session->SourceSetOptions());
    dynamic_cast<TMemChoiceOptions&>(set.ChoiceOptions()).Tables = tables;
    set.SourceOptions().SetSourceItem(tables.front());
    auto& dest = dynamic_cast<TFileDestOptions&>(session->DestSetOptions().DestOptions()).DestFileOptions();
    dest.DestFile = dir + "/" + tables.front() + ".csv";
    dest.Encoding = "UTF-8";
    session->MiscOptions().ErrorsToAllow = errors;
    session->SaveToFile(file);
    return session;
  };
  const std::string file = dir + "/s.uls";
  // The two versions differ in each value checked below: two tables, EMP and 7 here, against one
  // table, DEPT and 9 in the other file.
  auto first = make(file, {"EMP", "DEPT"}, 7);
  make(dir + "/other.uls", {"DEPT"}, 9);
  int loads = 0;
  // The hook runs in the middle of LoadSession. On its first call it copies the other file over
  // the one being loaded, so an option that went back to the disk afterwards would get 9 instead
  // of 7.
  TMemChoiceOptions::AfterLoad = [&] {
    if (loads++ == 0)
      std::filesystem::copy_file(dir + "/other.uls", file, std::filesystem::copy_options::overwrite_existing);
  };
  std::unique_ptr<TConvertSession> loaded;
  try {
    loaded = scope.Factory->LoadSession(file);
  } catch (...) {
    // The hook is static and refers to locals of this test, so it must be cleared on a throw as
    // well; a later load would otherwise call into variables that are gone.
    TMemChoiceOptions::AfterLoad = nullptr;
    throw;
  }
  TMemChoiceOptions::AfterLoad = nullptr;
  // Had the hook not run, the file would not have been replaced and the checks below would prove
  // nothing.
  ASSERT_EQ(loads, 1);
  EXPECT_TRUE(loaded->IsEqual(*first));
  EXPECT_EQ(loaded->GetItemCount(), 2);
  EXPECT_EQ(loaded->SourceSetOptions().SourceOptions().ItemName, "EMP");
  EXPECT_EQ(loaded->MiscOptions().ErrorsToAllow, 7);
  // The next load reads the file as it now is.
  EXPECT_EQ(scope.Factory->LoadSession(file)->MiscOptions().ErrorsToAllow, 9);
}

TEST(Session, HandWrittenFileWithLegacyKeysOnly) {
  TFactoryScope scope;
  Tables();
  const std::string dir = MakeTestDir("session-legacy");
  const std::string file = dir + "/old.ula";
  // No ConvertType key is given, so the load has to settle the shape without it. DataFolder must
  // arrive as DestFolder, and UseUnicode=1 as the encoding "Unicode".
  std::ofstream(file) << "[Unload]\r\nTables=EMP|DEPT\r\nDataFolder=" << dir << "/legacy\r\nUseUnicode=1\r\n";
  auto session = scope.Factory->LoadSession(file);
  EXPECT_EQ(session->ConvertTypeOptions().ConvertType, "MemSetToFlatSet");
  auto& contain = dynamic_cast<TFolderContainOptions&>(
      dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions()).ContainOptions());
  EXPECT_EQ(contain.FolderOptions().DestFolder, dir + "/legacy");
  EXPECT_EQ(contain.FolderOptions().Encoding, "Unicode");
  // The default depends on the way in: a file without ErrorsToAllow gives 50, while a new session
  // starts with 0.
  EXPECT_EQ(session->MiscOptions().ErrorsToAllow, 50);
  auto fresh = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemToFlat"));
  EXPECT_EQ(fresh->MiscOptions().ErrorsToAllow, 0);
  // A session that was never saved counts as changed. Being empty is another matter: the
  // many-table session below is empty because no table has been chosen.
  EXPECT_TRUE(fresh->IsChanged());
  EXPECT_FALSE(fresh->IsEmpty());
  auto noTables = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType("MemSetToFlatSet"));
  EXPECT_TRUE(noTables->IsEmpty());
}

// A file of more than any session holds (by its bytes, or by the lines it
// would keep) is refused by name at its load, as the window's Open Session
// and a run load it, not loaded as a session of nothing but defaults.
TEST(Session, AFileBeyondWhatASessionHoldsIsRefusedByName) {
  TFactoryScope scope;
  Tables();
  const std::string dir = MakeTestDir("session-huge");
  const std::string head = "[Unload]\nTables=EMP\n";
  // The first case passes the byte limit at 5368709120 bytes. The second has 20 bytes of head and
  // 16000000 line feeds, which stays below 16 MB (16777216) and so has to be stopped by the limit
  // on lines.
  const struct {
    const char* Name;
    std::string Text;
    std::uintmax_t Size; // 0: the text's own
    const char* Why;
  } cases[] = {
      {"five gigabytes", head, 5ull << 30, "it is larger than 16 MB, more than any file of its kind holds"},
      {"millions of empty lines", head + std::string(16000000, '\n'), 0,
       "its lines would take more than 128 MB to read"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/case" + std::to_string(++n) + ".ula";
    std::ofstream(file) << c.Text;
    // resize_file lengthens the file without the test writing gigabytes; the added part reads as
    // zero bytes.
    if (c.Size) std::filesystem::resize_file(file, c.Size);
    EXPECT_EQ(ErrorOf([&] { scope.Factory->LoadSession(file); }),
              "Cannot open file \"" + file + "\". \"" + file + "\" is not read: " + c.Why + ".");
  }
}

// A hand-written file can load as another shape than a blank session of its
// extension; comparing the two answers "changed" instead of failing.
TEST(Session, ComparingSessionsOfDifferentShapesAnswersChanged) {
  TFactoryScope scope;
  Tables();
  const std::string dir = MakeTestDir("session-shapes");
  const std::string file = dir + "/x.uls";
  // SourceType=Mem names a single table, while the tests above use .uls for many tables into one
  // file.
  std::ofstream(file) << "[Unload]\nSourceType=Mem\nTables=EMP\nMemTable=EMP\n";
  auto loaded = scope.Factory->LoadSession(file);
  bool changed = false;
  EXPECT_NO_THROW(changed = loaded->IsChanged());
  EXPECT_TRUE(changed);

  const char* types[] = {"MemToFlat", "MemSetToFlat", "MemSetToFlatSet"};
  for (const char* a : types)
    for (const char* b : types) {
      auto left = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(a));
      auto right = scope.Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(b));
      bool equal = false;
      EXPECT_NO_THROW(equal = left->IsEqual(*right)) << a << " vs " << b;
      // Sessions of the same type only have to compare without a throw. The std::string is needed
      // because comparing two const char* would compare addresses.
      if (std::string(a) != b) {
        EXPECT_FALSE(equal) << a << " vs " << b;
      }
      // A source set is compared with a destination set, so the answer must be false for all nine
      // pairs, equal types included.
      EXPECT_NO_THROW(left->SourceSetOptions().IsEqual(right->DestSetOptions())) << a << " vs " << b;
      EXPECT_FALSE(left->SourceSetOptions().IsEqual(right->DestSetOptions())) << a << " vs " << b;
    }
}
