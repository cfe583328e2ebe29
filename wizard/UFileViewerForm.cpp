/*
 * Shows a file's content in a Courier New memo that fills the window. ShowFile picks a highlighter
 * name from the extension and reads the whole file into memory. The bytes pass through a UTF-8
 * clean-up before display.
 */
#include "UFileViewerForm.h"

#include <QDialog>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "UException.h"
#include "UFileIO.h"
#include "UFileUtil.h"
#include "UIControls.h"
#include "UUnicode.h"

TFileViewerForm::TFileViewerForm(TComponent* owner) : TUIForm("FileViewerForm", owner) {
  SetCaption("File");
  auto* layout = new QVBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  FContent = &Add<TUIMemo>("edtFileContent");
  FContent->Widget()->setFont(QFont("Courier New"));
  layout->addWidget(FContent->Widget());
  Widget()->resize(800, 600);
}

std::string TFileViewerForm::HighlighterFor(const std::string& fileName) {
  // Lower case first, so REPORT.XML and report.xml both give synXML.
  const std::string ext = UUnicode::LowerCase(UFileUtil::ExtractFileExt(fileName));
  if (ext == ".xml") return "synXML";
  if (ext == ".json") return "synJS";
  if (ext == ".sql") return "synSQL";
  if (ext == ".ini") return "synINI";
  if (ext == ".bat") return "synBat";
  return std::string();
}

void TFileViewerForm::ShowFile(const std::string& fileName) {
  SetCaption(fileName);
  FHighlighter = HighlighterFor(fileName);
  std::string bytes;
  // Zero means success; another value is the error code that ErrorText turns into words.
  if (const int error = UFileIO::ReadFileBytes(fileName, bytes))
    throw Exception("Cannot open file \"" + fileName + "\". " + UFileIO::ErrorText(error));
  FContent->SetText(UUnicode::SanitizeUtf8(bytes));
}
