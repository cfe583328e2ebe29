#pragma once
// A small window that shows a text file the program wrote.
#include <string>

#include "UIForm.h"

class TUIMemo;

class TFileViewerForm : public TUIForm {
public:
  explicit TFileViewerForm(TComponent* owner = nullptr);
  // Caption := the file name; the highlighter follows the extension; raises when the file cannot be read.
  void ShowFile(const std::string& fileName);
  // The highlighter a file of that name gets: "synXML", "synJS", "synSQL", "synINI", "synBat" or empty.
  static std::string HighlighterFor(const std::string& fileName);
  const std::string& Highlighter() const { return FHighlighter; }
  TUIMemo& Content() const { return *FContent; }

private:
  TUIMemo* FContent;
  std::string FHighlighter;
};
