#pragma once
// The privacy policy and the terms, fetched from the web site for display in the app.
#include <string>
#include <string_view>

#include "cloud/kelvo_server/result.h"

namespace kelvo::cloud {

// The body as UTF-8 text, decoded with the charset of `content_type` (UTF-8 when
// it names none or one this system does not know); invalid sequences replaced.
std::string decode_text(std::string_view body, std::string_view content_type);

// `page` is "privacy" or "terms".
Result legal_page(const std::string& page);

}  // namespace kelvo::cloud
