/*
 * Builds the program's About window in two stages: the dialog's constructor lays out the widgets,
 * and NewBox then fills them from the texts held by TAboutBoxDialog, picks an icon and wires the
 * link. Execute shows such a box modally and destroys it on return. A click on the link ends in
 * LinkClicked, where the caption beside the link decides how the address is opened.
 */
#include "UAboutBox.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "PlatformFolders.h"
#include "UHyperLink.h"
#include "UIText.h"
#include "UVersionLabel.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("TAboutBox");
  setWindowTitle("About");
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  outer->addWidget(panel);
  auto* row = new QHBoxLayout(panel);
  ProgramIcon = new QLabel(panel);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setAlignment(Qt::AlignTop);
  row->addWidget(ProgramIcon);
  auto* texts = new QVBoxLayout();
  row->addLayout(texts, 1);
  ProductName = new QLabel(panel);
  ProductName->setObjectName("ProductName");
  // Derived from the label's own font, so the name scales with the surrounding text: a 10 point
  // font gives a bold 13 point one.
  QFont big = ProductName->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.3);
  ProductName->setFont(big);
  VersionLabel1 = new TVersionLabel(panel);
  Copyright = new QLabel(panel);
  Copyright->setObjectName("Copyright");
  Comments = new QLabel(panel);
  Comments->setObjectName("Comments");
  Comments->setWordWrap(true);
  auto* linkRow = new QHBoxLayout();
  HyperType = new QLabel("Support:", panel);
  HyperType->setObjectName("HyperType");
  HyperLink1 = new THyperLink(panel);
  HyperLink1->setObjectName("HyperLink1");
  linkRow->addWidget(HyperType);
  linkRow->addWidget(HyperLink1, 1);
  texts->addWidget(ProductName);
  texts->addWidget(VersionLabel1);
  texts->addWidget(Copyright);
  texts->addWidget(Comments);
  texts->addLayout(linkRow);
  texts->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addStretch(1);
  outer->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(380);
}

// The box gets no parent, so the returned pointer is its only owner and its widgets are freed with
// it.
std::unique_ptr<TAboutBox> TAboutBoxDialog::NewBox() const {
  auto box = std::make_unique<TAboutBox>();
  box->ProductName->setText(ToQt(ProductName + " (x86)"));
  box->Copyright->setText(ToQt(Copyright));
  box->Comments->setText(ToQt(Comments));
  box->Comments->setVisible(!Comments.empty());
  box->HyperType->setText(ToQt(HyperType));
  box->HyperLink1->setText(ToQt(URL));
  box->VersionLabel1->SetFileName(GetExecutablePath());
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = box->style()->standardIcon(QStyle::SP_ComputerIcon);
  box->ProgramIcon->setPixmap(icon.pixmap(48, 48));
  // The caption is copied because the handler lives in the box, which may outlive this object; the
  // address is read from the link at the click, not now.
  const std::string hyperType = HyperType;
  THyperLink* link = box->HyperLink1;
  link->OnClick = [hyperType, link] { LinkClicked(hyperType, ToStd(link->text())); };
  return box;
}

// The caption is compared exactly, colon included: with any other caption, or an empty address, a
// click does nothing.
void TAboutBoxDialog::LinkClicked(const std::string& hyperType, const std::string& address) {
  if (address.empty()) return;
  if (hyperType == "Homepage:") THyperLink::OpenUrl(address);
  else if (hyperType == "Support:") THyperLink::OpenUrl("mailto:" + address);
}

bool TAboutBoxDialog::Execute() {
  std::unique_ptr<TAboutBox> box = NewBox();
  box->exec();
  return true;
}

// The year comes from the machine's clock at each call: in 2030 the range reads 2006-2030.
std::string MakerCopyright() {
  return "Copyright (C) 2006-" + std::to_string(QDate::currentDate().year()) + " Korvali Software";
}
