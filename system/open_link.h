#pragma once
// Opening an address from the page in the user's web browser or mail program.
#include <optional>
#include <string>

namespace kelvo::system {

// Why the address may not be opened, or nothing when it may: only http, https and mailto
// addresses of printable ASCII without blanks, so no text from the page can turn into a
// program option or a local file.
std::optional<std::string> link_refusal(const std::string& url);

void install_open_link_command();

}  // namespace kelvo::system
