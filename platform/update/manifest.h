#pragma once
// The update feed's manifest: {"version", "notes", "pub_date", "platforms": {TARGET: {"url",
// "signature"}}}, and the rule every address of the feed follows.
#include <string>
#include <string_view>
#include <variant>

namespace kelvo::update {

struct ReleaseEntry {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;        // the archive for this target
    std::string signature;  // its minisign signature
};

// Whether `text` has the form of an absolute URL (scheme "://" something); says nothing of its safety.
bool looks_like_url(std::string_view text);

// Why the feed or an archive may not be fetched from `url`, or empty when it may: https
// only, except http to 127.0.0.1 or localhost; a host, no user part.
std::string address_problem(std::string_view url);

// The release for `target`, or why the manifest is unusable. The version text is not judged here.
std::variant<ReleaseEntry, std::string> parse_manifest(std::string_view body, std::string_view target);

}  // namespace kelvo::update
