#pragma once
// The line sbase adds after the engine's "Category not found!": the categories that match the
// name asked for ignoring letter case ("did you mean ORDERS?"), or else the categories the base
// holds (the first 20 named, the rest counted).
#include <string>
#include <vector>

// Without a line end; baseName names the base in the line.
std::string CategoryHint(const std::vector<std::string>& categories, const std::string& asked,
                         const std::string& baseName);
