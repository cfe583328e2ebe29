#pragma once
// The composition root of the tests, benchmarks and fuzz drivers: every
// library's Register call, as the program's start makes them
// (app/Strovix.cpp). Programs that mean to run without a registration link
// the libraries they need and call the Register functions themselves.
void RegisterAll();

// The Register calls of the libraries below the window code (core, db, xlsx,
// xls, excel): what a program needs that reads, writes and exports workbooks
// without a window, and links no Qt (strovix_register_engine).
void RegisterEngine();
