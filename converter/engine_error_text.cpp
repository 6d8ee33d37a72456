#include "converter/engine_error_text.h"

#include "sbase/SBase2.h"

std::string EngineErrorText() {
  // The engine's line without its stamp and computer name: operation, message, detail.
  const std::string origin = std::string(1, ' ').append(ComputerName()).append(" - ");
  const auto at = LastErrorText.find(origin);
  return at == std::string::npos ? LastErrorText : LastErrorText.substr(at + origin.size());
}
