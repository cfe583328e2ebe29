#pragma once
// The special folders of the current user, the XDG way. Every path is
// absolute, joined with '/', and has no trailing slash.
#include <string>

// Per-user application data: $XDG_DATA_HOME, else ~/.local/share.
// Created when missing, since callers write into it straight away.
std::string GetAppDataFolder();

// The documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR entry
// of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents. Not created.
std::string GetMyDocumentsFolder();

// Per-user configuration: $XDG_CONFIG_HOME, else ~/.config. Not created.
std::string GetConfigFolder();

// The running program's own file (empty when /proc is unavailable).
std::string GetExecutablePath();
