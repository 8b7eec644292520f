#pragma once
// The tiny random-weight models the build writes next to the tests (see dictation/CMakeLists.txt).
#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::test {

// test-models/LANG in the build folder: LANG wins language detection there.
inline std::filesystem::path test_models(const std::string& language = "en") {
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return exe.parent_path().parent_path() / "test-models" / language;
}

// A recognisable non-silent signal at 16 kHz.
inline std::vector<float> hum_16k(std::size_t samples) {
    std::vector<float> v(samples);
    for (std::size_t i = 0; i < samples; ++i) v[i] = 0.3f * static_cast<float>((i * 7919) % 200) / 200.0f - 0.15f;
    return v;
}

}  // namespace kelvo::test
