#pragma once
// Texts cross between the program (UTF-8 std::string) and Qt (QString) here.
#include <QString>
#include <string>

inline QString ToQt(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }
