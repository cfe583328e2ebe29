#pragma once
// Settings of the database layer from config.ini in the product's data folder,
// read at start-up: rows fetched per round trip, the type of created fields,
// and how long the SSH tunnel waits for a silent server.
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

namespace USSHSettings {
// Seconds the SSH server of a tunnel may stay silent before the tunnel counts
// it as lost and ends (keepalives ask a quiet one to answer); "ReadTimeout"
// of [SSH], 30 when it is not a positive number.
extern int ReadTimeout;
void LoadSettings();
} // namespace USSHSettings
