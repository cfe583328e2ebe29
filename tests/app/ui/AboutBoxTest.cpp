/*
 * Checks the version label and the about box by the texts they show and the messages they raise.
 * The label is tested through FormatMask alone, then as a live object; the box is built by NewBox
 * from the dialog's fields and read through its child labels. Link clicks depend on the static
 * TUIDialogs::Opener, which the last test swaps and puts back.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>

#include "PlatformFolders.h"
#include "ShellTestSupport.h"
#include "UAboutBox.h"
#include "UHyperLink.h"
#include "UUnicode.h"
#include "UVersionLabel.h"

TEST(VersionLabel, MaskIsFilledWithTheFourVersionParts) {
  const struct {
    const char *version, *caption;
  } cases[] = {
      {"5.2.0.117", "Version 5.2 (Release 0 Build 117)"},
      {"x.x.x.x", "Version x.x (Release x Build x)"}, // a file without a version
  };
  for (const auto& c : cases)
    EXPECT_EQ(TVersionLabel::FormatMask(TVersionLabel::DefaultMask, c.version), c.caption) << c.version;
  // Parts fill the mask from the left: 1 and 2 are used, 3 and 4 dropped.
  EXPECT_EQ(TVersionLabel::FormatMask("%s-%s", "1.2.3.4"), "1-2");
}

TEST(VersionLabel, AlwaysShowsTheRunningProgramAndIgnoresANameInOtherCapitals) {
  TVersionLabel label;
  label.SetFileName("/some/other/tool");
  EXPECT_EQ(label.FileName(), GetExecutablePath());
  const std::string shown = label.text().toStdString();
  EXPECT_EQ(shown.rfind("Version ", 0), 0u);
  // A marker text: it survives only if the next SetFileName does not refresh the label.
  label.setText("untouched");
  label.SetFileName(UUnicode::UpperCase(GetExecutablePath()));
  EXPECT_EQ(label.text().toStdString(), "untouched");
  label.SetMask("%s");
  EXPECT_NE(label.text().toStdString(), "untouched"); // a new mask refreshes
}

TEST(AboutBox, ShowsProductWithArchitectureAndAnInactiveEmptyLink) {
  TAboutBoxDialog about;
  about.ProductName = "Strovix";
  about.Copyright = MakerCopyright();
  auto box = about.NewBox();
  EXPECT_EQ(box->windowTitle().toStdString(), "About");
  EXPECT_EQ(box->ProductName->text().toStdString(), "Strovix (x86)");
  EXPECT_NE(box->Copyright->text().toStdString().find(std::to_string(QDate::currentDate().year())), std::string::npos);
  EXPECT_EQ(box->HyperLink1->text().toStdString(), "");
  // An empty link opens nothing.
  const std::string opener = TUIDialogs::Opener;
  // Starting this path fails with a message, so an empty log after the next two clicks means
  // neither tried it.
  TUIDialogs::Opener = "/nonexistent/opener";
  TMessageLog messages;
  TAboutBoxDialog::LinkClicked("Support:", "");
  TAboutBoxDialog::LinkClicked("Elsewhere:", "x@y");
  EXPECT_TRUE(messages.Texts.empty());
  // An opener that cannot start is reported as a missing association.
  TAboutBoxDialog::LinkClicked("Homepage:", "https://example.org/");
  // Restored before the ASSERT, which leaves the test on failure and would otherwise keep the
  // broken opener for later tests.
  TUIDialogs::Opener = opener;
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "There is no application associated with the given filename extension.");
}
