#pragma once
// Options written another way than the program's: in another letter case ("--FORCE"), with one
// dash ("-force"), or the Windows way ("/force"), so that the answer can name the one meant
// instead of taking the argument for a folder.
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The option of options (each as the program spells it: "--force", "-h") that arg means but
// does not spell exactly; nullopt when it means none, or is one. With slashOptions, "/NAME" is
// read as an option too.
std::optional<std::string> MeantOption(std::string_view arg, std::span<const std::string_view> options,
                                       bool slashOptions);
