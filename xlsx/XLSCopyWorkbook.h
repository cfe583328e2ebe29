#pragma once
// The copies between the elements of the workbook part and the workbook
// model, one Read and one Write per element, side by side, so that a field
// one of them copies and the other does not shows at a glance. The reader and
// the writer call them in schema order; what needs the package (sheets'
// parts, pivot caches, printer settings) or the formula handler stays with
// them.
#include "WbDataWorkbook.h"

class TCT_BookView;
class TCT_CalcPr;
class TCT_CustomWorkbookView;
class TCT_DefinedName;
class TCT_FileRecoveryPr;
class TCT_FileSharing;
class TCT_FileVersion;
class TCT_FunctionGroups;
class TCT_SmartTagPr;
class TCT_SmartTagType;
class TCT_WebPublishObject;
class TCT_WebPublishing;
class TCT_WorkbookPr;
class TCT_WorkbookProtection;

namespace XLSCopy {
// A hashed password of the elements that name its attributes plainly: file
// sharing, a sheet's, a chartsheet's and a range's protection.
template <class TElement> void ReadPasswordHash(const TElement& s, TWbPasswordHash& t) {
  t.AlgorithmName = s.algorithmName;
  t.HashValue = s.hashValue;
  t.SaltValue = s.saltValue;
  t.SpinCount = static_cast<int32_t>(s.spinCount);
}

template <class TElement> void WritePasswordHash(const TWbPasswordHash& s, TElement& t) {
  t.algorithmName = s.AlgorithmName;
  t.hashValue = s.HashValue;
  t.saltValue = s.SaltValue;
  t.spinCount = s.SpinCount;
}

void ReadFileVersion(const TCT_FileVersion& source, TWbFileVersion& target);
void WriteFileVersion(const TWbFileVersion& source, TCT_FileVersion& target);

void ReadFileSharing(const TCT_FileSharing& source, TWbFileSharing& target);
void WriteFileSharing(const TWbFileSharing& source, TCT_FileSharing& target);

void ReadWorkbookPr(const TCT_WorkbookPr& source, TWbWorkbookPr& target);
void WriteWorkbookPr(const TWbWorkbookPr& source, TCT_WorkbookPr& target);

void ReadWorkbookProtection(const TCT_WorkbookProtection& source, TWbWorkbookProtection& target);
void WriteWorkbookProtection(const TWbWorkbookProtection& source, TCT_WorkbookProtection& target);

void ReadBookView(const TCT_BookView& source, TWbBookView& target);
void WriteBookView(const TWbBookView& source, TCT_BookView& target);

void ReadFunctionGroups(const TCT_FunctionGroups& source, TWbFunctionGroups& target);
void WriteFunctionGroups(const TWbFunctionGroups& source, TCT_FunctionGroups& target);

// The formula is the caller's: its text, or the compiled tokens made text.
void ReadDefinedName(const TCT_DefinedName& source, TWbDefinedName& target);
void WriteDefinedName(const TWbDefinedName& source, TCT_DefinedName& target);

void ReadCalcPr(const TCT_CalcPr& source, TWbCalcPr& target);
void WriteCalcPr(const TWbCalcPr& source, TCT_CalcPr& target);

void ReadCustomWorkbookView(const TCT_CustomWorkbookView& source, TWbCustomWorkbookView& target);
void WriteCustomWorkbookView(const TWbCustomWorkbookView& source, TCT_CustomWorkbookView& target);

void ReadSmartTagPr(const TCT_SmartTagPr& source, TWbSmartTagPr& target);
void WriteSmartTagPr(const TWbSmartTagPr& source, TCT_SmartTagPr& target);

void ReadSmartTagType(const TCT_SmartTagType& source, TWbSmartTagType& target);
void WriteSmartTagType(const TWbSmartTagType& source, TCT_SmartTagType& target);

void ReadWebPublishing(const TCT_WebPublishing& source, TWbWebPublishing& target);
void WriteWebPublishing(const TWbWebPublishing& source, TCT_WebPublishing& target);

void ReadFileRecoveryPr(const TCT_FileRecoveryPr& source, TWbFileRecoveryPr& target);
void WriteFileRecoveryPr(const TWbFileRecoveryPr& source, TCT_FileRecoveryPr& target);

void ReadWebPublishObject(const TCT_WebPublishObject& source, TWbWebPublishObject& target);
void WriteWebPublishObject(const TWbWebPublishObject& source, TCT_WebPublishObject& target);
} // namespace XLSCopy
