#pragma once
// Hands the create-table tool to the main window's database tree: its
// create-table command and its read-only table-structure view.
void RegisterCreateTableTool();
