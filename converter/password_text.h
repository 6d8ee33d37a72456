#pragma once
// The driver manager and the driver may show the connection string in their messages (the
// Access driver does when it cannot parse it, for example for a password that holds "DSN").
// Every text of theirs that the run shows passes through here first.
#include <string>
#include <string_view>

// text with every "PWD=" value (any letter case; braced or up to ";", "'" or the end, so also
// one cut short) and every occurrence of the password, as given and as written in the
// connection string, replaced by "***".
std::string HidePassword(std::string text, std::string_view password);
