#pragma once
// The device identifier sent as "X-KelvoFlow-Device": a SHA-256 of the product's
// identity and the machine's own identifier, so the service can tell devices
// apart without learning the machine's identifier itself.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::cloud {

// 64 lower-case hex digits of SHA-256("com.tessaro.kelvoflow:" + key); "" for an empty key.
std::string device_id_from_key(std::string_view machine_key);

// Computed once per process on first use; "" when the machine has no identifier.
std::string device_id();

// Tests only: a fixed identifier, or nothing to compute it again on next use.
void set_device_id_for_tests(std::optional<std::string> id);

}  // namespace kelvo::cloud
