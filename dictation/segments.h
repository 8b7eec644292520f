#pragma once
// The transcript from whisper.cpp's segments: bracketed non-speech markers dropped.
#include <string>
#include <vector>

namespace kelvo::dictation {

// Each segment trimmed (invalid UTF-8 replaced); empty ones and ones wholly inside [...] or (...)
// dropped; the rest joined with one space.
std::string join_segments(const std::vector<std::string>& segments);

}  // namespace kelvo::dictation
