#pragma once
// The database library's part of the composition root: the DB2 family, the
// generic reader and the database source options, all created by their
// qualified names from session files and database kinds.
void RegisterDBClasses();
