#pragma once
// The updater facility: asks the feed for a newer version, downloads its archive, checks
// the archive's signature and puts the new program in place of the installed one, and
// starts the installed program again. The sequence, its states and events belong to the
// application; this is only the machinery.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace kelvo::platform {

struct UpdaterSettings {
    std::string feed_url;
    std::string public_key;       // base64 text of a minisign public-key file
    std::string current_version;  // the running program's version
    std::string target;           // the manifest's platform key, e.g. "linux-x86_64"
    std::chrono::milliseconds request_timeout{60'000};
};

struct UpdateFailure {
    bool network = false;  // the HTTP client itself failed (send, redirect, reading the reply)
    std::string message;
};

struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

// What the feed said: a newer version, nothing newer (monostate), or a failure.
using UpdateCheck = std::variant<std::monostate, UpdateOffer, UpdateFailure>;

// Called for every received piece of the archive: its size and the announced total, if any.
using DownloadProgress = std::function<void(uint64_t chunk_bytes, std::optional<uint64_t> total_bytes)>;

// The downloaded archive's path, or a failure.
using DownloadResult = std::variant<std::string, UpdateFailure>;

struct Updater {
    virtual ~Updater() = default;
    virtual UpdateCheck check(const UpdaterSettings& settings) = 0;
    virtual DownloadResult download(const UpdaterSettings& settings, const UpdateOffer& offer,
                                    const DownloadProgress& progress) = 0;
    // Verifies the archive against the settings' key, then installs it; nothing when installed.
    virtual std::optional<UpdateFailure> install(const UpdaterSettings& settings, const UpdateOffer& offer,
                                                 const std::string& archive) = 0;
    // Housekeeping at start: what an earlier installation left behind. Lines for the log.
    virtual std::string tidy_previous() = 0;
    // Replaces this process with the installed program, same arguments. Returns only on failure, with why.
    virtual std::string relaunch() = 0;
};

}  // namespace kelvo::platform
