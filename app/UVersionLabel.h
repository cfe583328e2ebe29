#pragma once
// A label that shows the version of a program file through a format mask.
#include <QLabel>
#include <string>

class TVersionLabel : public QLabel {
public:
  static constexpr const char* DefaultMask = "Version %s.%s (Release %s Build %s)";
  explicit TVersionLabel(QWidget* parent = nullptr);

  // Always shows the running program's own file, whatever name is given; a
  // name that differs only in letter case changes nothing.
  void SetFileName(const std::string& value);
  const std::string& FileName() const { return FFileName; }
  void SetMask(const std::string& value);
  const std::string& Mask() const { return FMask; }
  void UpdateCaption();

  // The mask with its four "%s" filled in order.
  static std::string FormatMask(const std::string& mask, const std::string& version);

private:
  std::string FFileName;
  std::string FMask = DefaultMask;
};
