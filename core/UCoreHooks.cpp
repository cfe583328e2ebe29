#include "UCoreHooks.h"

std::function<void(const std::string&)> TCoreHooks::ReportIfErrors;
std::function<bool()> TCoreHooks::IsGUI;
std::function<void()> TCoreHooks::ProcessMessages;

bool StandardDateTimeText = false;
