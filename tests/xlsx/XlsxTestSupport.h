#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "XLSUtils.h"
#include "XlsxPackage.h"

class TTestBook;
class TWbManager;

// The XML declaration every written part starts with.
extern const std::string Decl;
// The common start of the workbook relationship types.
extern const std::string OfficeRel;
// A relationships part and one relationship of it, as other producers write them.
std::string Rels(const std::string& body);
std::string Rel(const std::string& id, const std::string& type, const std::string& target,
                const std::string& extra = "");

// A workbook package whose relationships run in circles: the workbook leads
// to a and b, a to b and back to the workbook, b to a and to itself.
std::string CyclicPackage();

// A workbook package of one empty sheet "Data" and the workbook's part of
// that kind ("sharedStrings", "styles") holding xml.
std::string OneSheetBook(const std::string& kind, const std::string& xml);

// A ZIP archive holding the entries in the given order.
// Every entry of an archive by name, in archive order of the names list.
std::map<std::string, std::string> Unzip(const std::string& bytes, std::vector<std::string>* order = nullptr);
std::string StreamText(TStream& stream);
// Writes the bytes to a file under the test home and runs the command on it.
int RunToolOn(const std::string& bytes, const std::string& fileName, const std::string& command);

// The package read into the model, between its BeforeRead and AfterRead.
void ReadXlsxModel(TWbManager& manager, const std::string& bytes);
// The package read into the book as the program opens a workbook: the
// book's earlier sheets go first.
void ReadXlsx(TTestBook& book, const std::string& bytes);
// The book written as an XLSX package, as the program saves it.
std::string WriteXlsx(TTestBook& book);

// The writer's markup without its optional blanks and line breaks.
std::string Tight(std::string xml);
// Every entry of an archive by name, each made Tight.
std::map<std::string, std::string> TightParts(const std::string& package);

