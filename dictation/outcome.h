#pragma once
// A value or the error text that says why there is none: failures travel as values.
#include <optional>
#include <string>
#include <utility>

namespace kelvo::dictation {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::string error;

    static Outcome success(T v) { return {std::move(v), {}}; }
    static Outcome failure(std::string e) { return {std::nullopt, std::move(e)}; }
    bool ok() const { return value.has_value(); }
};

}  // namespace kelvo::dictation
