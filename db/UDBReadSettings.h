#pragma once
// Rows fetched per round trip, from config.ini in the product's data folder.
#include <string>

namespace UDBReadSettings {
extern int ReadBuffer;
// "ReadBuffer" of [DBRead], or of [Unload] when that one is exactly 50.
void LoadSettings();
// The read buffer as a fetch size: 50 when it is not within 1..65535.
int FetchRows();
} // namespace UDBReadSettings

namespace UDBImportSettings {
// The type of a created field that has none; "DefaultFieldType" of [DBImport].
extern std::string DefaultFieldType;
void LoadSettings();
} // namespace UDBImportSettings
