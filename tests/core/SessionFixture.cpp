/*
 * In-memory sources, a fault-injecting text writer and a session factory that let whole sessions
 * run without a database. Readers take their rows from a shared map of tables, and the options
 * classes store their few settings in session files. Writers consult one shared set of faults and
 * record what they were asked to do. TFactoryScope ties this together: it clears the faults, fills
 * the factory and publishes it through the global pointer. The table map is not cleared by the
 * scope, so its contents last from one test to the next.
 */
#include "SessionFixture.h"

#include <fstream>
#include <sstream>

#include "IniFile.h"
#include "UFileUtil.h"
#include "UException.h"
#include "UMyIniFile.h"
#include "URttiUtil.h"
#include "UStringUtil.h"

std::map<std::string, TMemTable>& MemTables() {
  static std::map<std::string, TMemTable> tables;
  return tables;
}

// A refused open raises before the hook runs and before Opens is counted, so Opens tells how many
// opens succeeded. Records are numbered from 1.
void TMemTableReader::Open() {
  if (Data().FailOpen) throw Exception("Table " + Table + " cannot be opened");
  if (Data().OnOpen) Data().OnOpen();
  FRecordIndex = 1;
  ++Opens;
}

void TMemTableReader::Next() {
  // With LostAfter at 2, moving from record 1 to 2 works and moving on from 2 raises, so the first
  // two records can still be read.
  if (Data().LostAfter > 0 && FRecordIndex >= Data().LostAfter) throw Exception("Table " + Table + " was lost");
  ++FRecordIndex;
}

const std::string& TMemTableReader::GetValue(int i) {
  // Records count from 1 but columns from 0: {2, 0} fails the cell stored at Rows[1][0]. The
  // reference returned below points into the table itself, so it holds only while those rows are
  // unchanged.
  if (Data().FailCells.count({FRecordIndex, i})) throw Exception("Cannot read column " + std::to_string(i));
  const auto& rows = Data().Rows;
  return rows.at(static_cast<std::size_t>(FRecordIndex - 1)).at(static_cast<std::size_t>(i));
}

void TMemSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "MemTable", ItemName);
  TSourceOptions::SaveToFile(fileName, section);
}

void TMemSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  const std::string table = TMyIniFile(UFileUtil::ExpandFileName(fileName)).ReadString(section, "MemTable", "");
  // A missing key keeps the current item. SetSourceItem also overwrites Caption, so it runs before
  // the base class loads its own settings.
  if (!table.empty()) SetSourceItem(table);
  TSourceOptions::LoadFromFile(fileName, section);
}

bool TMemSourceOptions::IsEqual(TDataConvertModel& other) {
  auto* o = dynamic_cast<TMemSourceOptions*>(&other);
  return o && ItemName == o->ItemName && TSourceOptions::IsEqual(other);
}

void TMemChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "Tables", JoinList(Tables, '|'));
}

void TMemChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  const std::string text = TMyIniFile(UFileUtil::ExpandFileName(fileName)).ReadString(section, "Tables", "");
  // Clearing first makes a load replace the old list, and a file without the key leaves no tables.
  Tables.clear();
  if (!text.empty()) UStringUtil::SplitString(text, '|', Tables);
  // The hook is static and stays set until a test resets it. It also fires when item map source
  // columns are loaded, because they read their tables through this class.
  if (AfterLoad) AfterLoad();
}

std::function<void()> TMemChoiceOptions::AfterLoad;

int TMemChoiceOptions::IndexOfItem(const std::string& name) {
  for (std::size_t i = 0; i < Tables.size(); ++i)
    if (Tables[i] == name) return static_cast<int>(i);
  return -1;
}

void TMemItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemChoiceOptions choice;
  choice.LoadFromFile(fileName, section);
  SetItemNames(choice.Tables);
}

// Raised and lowered by the counting writer's constructor and destructor; a value above 0 after a
// run means a writer is still alive.
int TCsvExportOptions::WritersAlive = 0;

// Shared by all writers and reset when a TFactoryScope is built, so a test sets its faults after
// creating the scope.
TWriterFaults& WriterFaults() {
  static TWriterFaults faults;
  return faults;
}

void TCountingTxtWriter::BeforeWork() {
  // Raised before the base class does anything, whereas AfterWork fails only once the base class
  // has finished.
  if (WriterFaults().FailBeforeWork) throw Exception("Cannot open the destination");
  TTxtWriter::BeforeWork();
}

void TCountingTxtWriter::AfterWork() {
  TTxtWriter::AfterWork();
  if (WriterFaults().FailAfterWork) throw Exception("Cannot save the destination");
}

void TCountingTxtWriter::BeginRecord() {
  // Counted up before anything else, so the first record is 1 when SetValue and Write look up
  // their faults. Discarded records keep their number: if record 2 is refused, the next is 3.
  ++FRecord;
  TTxtWriter::BeginRecord();
}

void TCountingTxtWriter::SetValue(int i, const std::string& value) {
  if (WriterFaults().FailSetValue.count({FRecord, i})) throw Exception("Value " + value + " does not fit");
  TTxtWriter::SetValue(i, value);
}

void TCountingTxtWriter::Write() {
  if (WriterFaults().FailWrites.count(FRecord)) throw Exception("Write refused");
  TTxtWriter::Write();
  // Reached only if the base write did not raise, so refused records are not counted.
  ++WriterFaults().Writes;
}

void TCountingTxtWriter::DiscardRecord() {
  WriterFaults().Discards.push_back(FRecord);
  TTxtWriter::DiscardRecord();
}

void TCsvExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteBool(section, "CsvHeader", Header);
}

void TCsvExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  Header = TMyIniFile(UFileUtil::ExpandFileName(fileName)).ReadBool(section, "CsvHeader", true);
}

void TCsvExportOptions::CreateDataWriter() { FWriter = std::make_unique<TCountingTxtWriter>(); }

void TCsvExportOptions::ConfigDataWriter() {
  // The writer must have been created before this runs, and a writer of another kind raises a bad
  // cast here.
  auto& w = dynamic_cast<TTxtWriter&>(*FWriter);
  w.SetWriteHeader(Header);
  w.FieldNames = FTableStruct->FieldNames.Items();
}

void TTestSessionFactory::RegisterFileExts() {
  RegisterFileExt(".uld", "MemToFlat");
  RegisterFileExt(".uls", "MemSetToFlat");
  RegisterFileExt(".ula", "MemSetToFlatSet");
}

void TTestSessionFactory::RegisterSessionFileSettings() {
  // The first argument has to equal a convert type registered for a file extension, as that name
  // links the two tables.
  RegisterSessionFileSetting("MemToFlat", {"TableSessions", "Export From Table Session(*.uld)|*.uld", "uld", "Unload"});
  RegisterSessionFileSetting("MemSetToFlat", {"SimilarTablesSessions", "Export Similar Tables Session(*.uls)|*.uls", "uls", "Unload"});
  RegisterSessionFileSetting("MemSetToFlatSet", {"AllSessions", "Batch Unload Session(*.ula)|*.ula", "ula", "Unload"});
}

void TTestSessionFactory::RegisterTypeClasses() {
  // The classes named below are created by name.
  TRttiUtil::RegisterClass<TMemSourceOptions>();
  // Registration by class and registration by type name are both needed: the type tables only hold
  // names, written without the leading T, and the class must be known to be created from one.
  TRttiUtil::RegisterClass<TMemChoiceOptions>();
  TRttiUtil::RegisterClass<TCsvExportOptions>();
  RegisterSourceTypeClass("Mem", "SourceOptions", "MemSourceOptions");
  RegisterSourceTypeClass("Mem", "SourceSetChoiceOptions", "MemChoiceOptions");
  // Requests for "Csv" and "Tsv" sources are looked up as "Txt", so this entry serves them too.
  RegisterSourceTypeClass("Txt", "SourceOptions", "MemSourceOptions");
  RegisterDestTypeClass("Flat", "DestOptions", "FileDestOptions");
  RegisterDestTypeClass("Flat", "FileExportOptions", "CsvExportOptions");
  RegisterDestTypeClass("Flat", "DestSetContainOptions", "FolderContainOptions");
}

TFactoryScope::TFactoryScope() : Factory(std::make_unique<TTestSessionFactory>()) {
  WriterFaults() = TWriterFaults{};
  Factory->AfterConstruction();
  // Published last, so the global pointer never shows a factory whose registrations are still
  // being filled in.
  ConvertSessionObjectFactory = Factory.get();
}

// The body runs before the Factory member is destroyed, so the global pointer is cleared while the
// factory still exists. It is set to null rather than to an earlier value, so scopes cannot be
// nested.
TFactoryScope::~TFactoryScope() { ConvertSessionObjectFactory = nullptr; }

