/*
 * Derives the device identifier by hashing config::bundle_id, a ':' and the machine key with
 * SHA-256, then writing the digest as lower-case hex. device_id() computes this once and keeps the
 * result in a mutex-guarded cache, which tests may replace or clear.
 */
#include "cloud/kelvo_server/device_id.h"

#include <mutex>

#include <sodium.h>

#include "app/config.h"
#include "cloud/kelvo_server/host_system.h"

namespace kelvo::cloud {
namespace {

std::mutex id_mutex;
// Empty until the first device_id() call; once set, it is never recomputed unless
// set_device_id_for_tests clears it.
std::optional<std::string> cached;

}  // namespace

std::string device_id_from_key(std::string_view machine_key) {
    if (machine_key.empty()) return {};
    const std::string input = std::string(config::bundle_id) + ":" + std::string(machine_key);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        // The high nibble comes first, so byte 0xA3 becomes "a3"; 32 digest bytes give 64
        // characters.
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0x0F]);
    }
    return out;
}

std::string device_id() {
    // Held while computing, so concurrent first uses wait for one computation.
    std::lock_guard lock(id_mutex);
    // An empty machine key caches "" as a value, so a machine without an identifier is not asked
    // again.
    if (!cached) cached = device_id_from_key(host_machine_key());
    return *cached;
}

void set_device_id_for_tests(std::optional<std::string> id) {
    std::lock_guard lock(id_mutex);
    cached = std::move(id);
}

}  // namespace kelvo::cloud
