// Reading arguments inside a command body: absent, null, mistyped and usable values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/bridge/args.h"

namespace kelvo {
namespace {

using nlohmann::ordered_json;

// Exercises the bridge helpers that read one argument out of a JSON object. Each helper returns a
// value and an error string, and an empty error means success. sample() builds one static object
// holding a value of every kind. Each table-driven test looks keys up in it and compares both the
// value and the exact error text. Optional readers treat an absent key and a null value alike, as
// no value and no error. Required readers report both as missing. first_error folds several
// results into the first failing error, in the order they are passed.
const ordered_json& sample() {
    static const ordered_json args = {
        {"text", "hi"},        {"empty", ""},     {"null", nullptr},         {"yes", true},
        {"count", 42},         {"negative", -7},  {"whole", 3.0},            {"fraction", 2.5},
        {"huge", 1e300},       {"top", UINT64_MAX}, {"words", {"a", "b"}},   {"mixed", {"a", 1}},
        {"object", {{"a", 1}}},
    };
    return args;
}

// One lookup: the key, the expected value, and the exact expected error, which is empty when the
// read must succeed.
template <class T>
struct Case {
    const char* key;
    T value;
    std::string error;
};

TEST(BridgeArgs, OptionalStrings) {
    const Case<std::optional<std::string>> cases[] = {
        {"text", "hi", ""},
        {"empty", "", ""},
        {"null", std::nullopt, ""},
        {"absent", std::nullopt, ""},
        {"count", std::nullopt, "bad_request: argument count must be a string"},
        {"object", std::nullopt, "bad_request: argument object must be a string"},
    };
    for (const auto& c : cases) {
        auto got = bridge::optional_string(sample(), c.key);
        EXPECT_EQ(got.value, c.value) << c.key;
        EXPECT_EQ(got.error, c.error) << c.key;
    }
}

TEST(BridgeArgs, OptionalIntegers) {
    // The double 3.0 is accepted as the integer 3. The values 2.5, 1e300 and UINT64_MAX are
    // refused as not whole numbers, and UINT64_MAX lies outside the int64_t range. A string or a
    // boolean is refused with the same words.
    const Case<std::optional<std::int64_t>> cases[] = {
        {"count", 42, ""},
        {"negative", -7, ""},
        {"whole", 3, ""},
        {"null", std::nullopt, ""},
        {"absent", std::nullopt, ""},
        {"fraction", std::nullopt, "bad_request: argument fraction must be a whole number"},
        {"huge", std::nullopt, "bad_request: argument huge must be a whole number"},
        {"top", std::nullopt, "bad_request: argument top must be a whole number"},
        {"text", std::nullopt, "bad_request: argument text must be a whole number"},
        {"yes", std::nullopt, "bad_request: argument yes must be a whole number"},
    };
    for (const auto& c : cases) {
        auto got = bridge::optional_integer(sample(), c.key);
        EXPECT_EQ(got.value, c.value) << c.key;
        EXPECT_EQ(got.error, c.error) << c.key;
    }
}

TEST(BridgeArgs, RequiredValuesNameWhatIsWrong) {
    // For required strings, a null value is reported exactly like an absent key. A present value
    // of the wrong type names the type it must have.
    const Case<std::string> strings[] = {
        {"text", "hi", ""},
        {"empty", "", ""},
        {"null", "", "bad_request: the argument null is missing"},
        {"absent", "", "bad_request: the argument absent is missing"},
        {"yes", "", "bad_request: argument yes must be a string"},
    };
    for (const auto& c : strings) {
        auto got = bridge::required_string(sample(), c.key);
        EXPECT_EQ(got.value, c.value) << c.key;
        EXPECT_EQ(got.error, c.error) << c.key;
    }
    // required_number gives 2.5 back unchanged. required_strings accepts only an array in which
    // every element is a string, so {"a", 1} fails as a whole.
    EXPECT_EQ(bridge::required_bool(sample(), "yes").value, true);
    EXPECT_EQ(bridge::required_bool(sample(), "text").error, "bad_request: argument text must be a boolean");
    EXPECT_EQ(bridge::required_number(sample(), "fraction").value, 2.5);
    EXPECT_EQ(bridge::required_number(sample(), "text").error, "bad_request: argument text must be a number");
    EXPECT_EQ(bridge::required_strings(sample(), "words").value, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bridge::required_strings(sample(), "mixed").error,
              "bad_request: argument mixed must be an array of strings");
    EXPECT_EQ(bridge::required_strings(sample(), "absent").error, "bad_request: the argument absent is missing");
}

TEST(BridgeArgs, ArgumentsThatAreNoObjectHoldNothing) {
    // Null, an array and a bare string each act as an object with no keys. The optional read
    // succeeds with no value, and the required read says the key is missing.
    for (const ordered_json& args : {ordered_json(nullptr), ordered_json::array({"text"}), ordered_json("text")}) {
        EXPECT_TRUE(bridge::optional_string(args, "text").ok()) << args;
        EXPECT_EQ(bridge::optional_string(args, "text").value, std::nullopt) << args;
        EXPECT_EQ(bridge::required_string(args, "text").error, "bad_request: the argument text is missing") << args;
    }
}

TEST(BridgeArgs, TheFirstErrorOfSeveralIsTheOneAnswered) {
    const auto text = bridge::required_string(sample(), "text");
    const auto absent = bridge::required_string(sample(), "absent");
    const auto mistyped = bridge::required_bool(sample(), "text");
    // When every result succeeded there is no error to return.
    EXPECT_EQ(bridge::first_error(text), std::nullopt);
    // The order of the arguments decides the result. Absent comes before mistyped here, so its
    // error wins, and the reversed call below returns mistyped's error instead.
    EXPECT_EQ(bridge::first_error(text, absent, mistyped), absent.error);
    EXPECT_EQ(bridge::first_error(text, mistyped, absent), mistyped.error);
}

}  // namespace
}  // namespace kelvo
