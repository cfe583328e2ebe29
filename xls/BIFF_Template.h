#pragma once
// The empty workbook every new XLS workbook starts from: a compound file with
// the "Workbook" stream of one empty sheet "Sheet1" and the two document
// property streams. The program carries it as constant bytes, which the build
// makes from BuildEmptyWorkbookTemplate (xls_template_gen).
#include <string>
#include <string_view>

// The compound file the program carries.
std::string_view EmptyWorkbookTemplate();

// Builds the template anew: the records of the workbook stream, the property
// sets, and the compound file around them.
std::string BuildEmptyWorkbookTemplate();
// Only the workbook stream (records, then zeros up to 4,096 bytes).
std::string BuildEmptyWorkbookStream();
