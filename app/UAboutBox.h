#pragma once
// The About box: the program's icon, name, version and copyright, and an
// optional support or home-page link.
#include <QDialog>
#include <string>

class QLabel;
class THyperLink;
class TVersionLabel;

class TAboutBox : public QDialog {
public:
  explicit TAboutBox(QWidget* parent = nullptr);
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Copyright;
  QLabel* Comments;
  TVersionLabel* VersionLabel1;
  QLabel* HyperType;
  THyperLink* HyperLink1;
};

// Carries the texts of the box and shows it.
class TAboutBoxDialog {
public:
  std::string ProductName;
  std::string Copyright;
  std::string Comments;
  std::string HyperType;
  std::string URL;
  // Builds the box, shows it modally; always true.
  bool Execute();
  // The box as Execute shows it (for Execute and the screenshots).
  std::unique_ptr<TAboutBox> NewBox() const;
  // The link's click: "Homepage:" opens the address, "Support:" mails it.
  static void LinkClicked(const std::string& hyperType, const std::string& address);
};

// The maker's copyright line, its year range ending with the current year.
std::string MakerCopyright();
