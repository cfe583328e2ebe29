/*
 * Copies rejected rows from a data reader into a text file that comes into being on demand.
 * SetDataReader must run first, as it supplies the path, the column names and the count that
 * WriteBadRow loops over. WriteBadRow opens the file if needed and takes the reader's current
 * values; Finish closes the file and then drops it if it stayed without rows.
 */
#include "UBadFileCreator.h"

#include <sys/stat.h>
#include <unistd.h>

#include "UDataReader.h"
#include "UFileUtil.h"
#include "ULog.h"
#include "USystemUtil.h"

TBadFileCreator::TBadFileCreator() : FWriter(std::make_unique<TTxtWriter>()) {
  FWriter->SetEncoding("UTF-8 + BOM");
}

TBadFileCreator::~TBadFileCreator() = default;

void TBadFileCreator::SetDataReader(TDataReader* reader) {
  // The reader is borrowed, and WriteBadRow reads from it later, so it must outlive the writing.
  FReader = reader;
  FPath = reader->GetBadFileName();
  FWriter->SetDelimiter(",");
  FWriter->SetQuote("\"");
  FWriter->SetWriteHeader(reader->HasHeader());
  FColumnCount = reader->GetColumnCount();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(FColumnCount));
  for (int i = 0; i < FColumnCount; ++i) names.push_back(reader->GetColumnName(i));
  FWriter->FieldNames = names;
  FWriter->SourceColumns = names;
}

void TBadFileCreator::ResolveFileName() {
  // An empty result means the path can be used. Otherwise the file keeps its name but moves to a
  // folder under the user's documents.
  if (UFileUtil::TryCreateFile(FPath).empty()) return;
  const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/Strovix";
  UFileUtil::CreateDirs(folder);
  FPath = folder + "/" + UFileUtil::ExtractFileName(FPath);
}

void TBadFileCreator::Open() {
  if (FIsOpen) return;
  try {
    FHasRows = false;
    ResolveFileName();
    FWriter->SetFileName(FPath);
    FWriter->FileMode = FDestFileName.empty() ? std::nullopt : UFileUtil::ReplacedFileMode(FDestFileName);
    FWriter->BeforeWork();
    // Set last, so after a failed open the flag stays false and the next bad row tries again.
    FIsOpen = true;
  } catch (const std::exception& e) {
    TLog::LogInHandler(TLog::Global(), 0, std::string("Create bad file error: ") + e.what());
  }
}

void TBadFileCreator::WriteBadRow() {
  Open();
  if (!FIsOpen) return;
  try {
    FWriter->BeginRecord();
    for (int i = 0; i < FColumnCount; ++i) FWriter->SetValue(i, FReader->GetValue(i));
    FWriter->Write();
    FHasRows = true;
  } catch (const std::exception& e) {
    TLog::LogInHandler(TLog::Global(), 0, std::string("Write bad file error: ") + e.what());
  }
}

void TBadFileCreator::Close() {
  if (!FIsOpen) return;
  try {
    // Cleared before the writer finishes, so a close that throws is not attempted a second time.
    FIsOpen = false;
    FWriter->AfterWork();
  } catch (const std::exception& e) {
    TLog::LogInHandler(TLog::Global(), 0, std::string("Close bad file error: ") + e.what());
  }
}

void TBadFileCreator::DeleteIfEmpty() {
  // Only a regular file is ours to delete: a bad-file name may point at a device.
  struct stat st {};
  // lstat examines the name itself and does not follow it, so a symbolic link is left in place
  // too.
  if (!FHasRows && !FPath.empty() && ::lstat(FPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(FPath.c_str());
}

void TBadFileCreator::Finish() {
  Close();
  DeleteIfEmpty();
}
