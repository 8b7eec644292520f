#pragma once
// A scripted updater: what the feed offers, how the download arrives (pieces, an announced
// size or none, a failure, a pause), whether the installation works; it records what was asked.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/updater.h"

namespace kelvo::platform {

class SimUpdater final : public Updater {
public:
    struct Script {
        UpdateCheck check = std::monostate{};   // what the feed answers
        std::vector<uint64_t> chunks{1000};     // the pieces of the download
        std::optional<uint64_t> total_bytes = 1000;  // announced size; none: not announced
        std::optional<UpdateFailure> download_failure;
        std::optional<UpdateFailure> install_failure;
        bool hold_download = false;  // after the first piece, wait for release_download()
    };

    void script(Script s);
    Script current_script() const;
    void release_download();
    // Blocks until a download is held after its first piece.
    void wait_until_held();

    int checks() const;
    int installs() const;
    int relaunches() const;
    UpdaterSettings last_settings() const;

    UpdateCheck check(const UpdaterSettings& settings) override;
    DownloadResult download(const UpdaterSettings& settings, const UpdateOffer& offer,
                            const DownloadProgress& progress) override;
    std::optional<UpdateFailure> install(const UpdaterSettings& settings, const UpdateOffer& offer,
                                         const std::string& archive) override;
    std::string tidy_previous() override { return {}; }
    std::string relaunch() override;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    Script script_;
    bool held_ = false;
    bool released_ = false;
    int checks_ = 0;
    int installs_ = 0;
    int relaunches_ = 0;
    UpdaterSettings last_settings_;
};

}  // namespace kelvo::platform
