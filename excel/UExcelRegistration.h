#pragma once
// The Excel library's part of the composition root: the Excel destination's
// classes created by their qualified names (option classes named in session
// files, the direct writer) and the file formats of the spreadsheet component
// (TXLSBookFormats): the XLSX reader and writer and the empty XLS workbook.
void RegisterExcelClasses();
