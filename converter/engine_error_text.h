#pragma once
// The engine's last error as the run reports it.
#include <string>

// The engine's last error without its stamp and computer name ("AddRow: BASE IS BUSY! (...)").
std::string EngineErrorText();
