#pragma once
// The XLSX library's part of the composition root: makes the workbook model
// create its package data, pivot tables and pivot caches with this library's
// classes (TXLSPackageServices). Calling it again is harmless.
void RegisterXLSX();
