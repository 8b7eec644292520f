/*
 * A scripted Updater for tests: script() sets the answers, check and install count their calls and
 * return the scripted values, and download reports the scripted pieces through the progress
 * callback. One mutex guards all state. One condition variable links a held download to
 * wait_until_held and release_download, so a test can act in the middle of a download before
 * letting it finish.
 */
#include "platform/sim/sim_updater.h"

namespace kelvo::platform {

void SimUpdater::script(Script s) {
    std::lock_guard lock(mutex_);
    script_ = std::move(s);
    // A new script starts unreleased, so a hold in it waits for a fresh release_download.
    released_ = false;
}

SimUpdater::Script SimUpdater::current_script() const {
    std::lock_guard lock(mutex_);
    return script_;
}

void SimUpdater::release_download() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
}

void SimUpdater::wait_until_held() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return held_; });
}

int SimUpdater::checks() const {
    std::lock_guard lock(mutex_);
    return checks_;
}
int SimUpdater::installs() const {
    std::lock_guard lock(mutex_);
    return installs_;
}
int SimUpdater::relaunches() const {
    std::lock_guard lock(mutex_);
    return relaunches_;
}
UpdaterSettings SimUpdater::last_settings() const {
    std::lock_guard lock(mutex_);
    return last_settings_;
}

UpdateCheck SimUpdater::check(const UpdaterSettings& settings) {
    std::lock_guard lock(mutex_);
    ++checks_;
    last_settings_ = settings;
    return script_.check;
}

DownloadResult SimUpdater::download(const UpdaterSettings&, const UpdateOffer&, const DownloadProgress& progress) {
    // The script is copied once, so a script() call during a download changes neither its
    // remaining pieces nor its outcome.
    const Script s = current_script();
    for (size_t i = 0; i < s.chunks.size(); ++i) {
        if (progress) progress(s.chunks[i], s.total_bytes);
        // Progress for the first piece is reported before the pause, so a test sees it while the
        // download waits.
        if (i == 0 && s.hold_download) {
            std::unique_lock lock(mutex_);
            held_ = true;
            cv_.notify_all();
            cv_.wait(lock, [&] { return released_; });
            held_ = false;
        }
    }
    if (s.download_failure) return *s.download_failure;
    return std::string("/sim/update.tar.gz");
}

std::optional<UpdateFailure> SimUpdater::install(const UpdaterSettings&, const UpdateOffer&, const std::string&) {
    std::lock_guard lock(mutex_);
    ++installs_;
    return script_.install_failure;
}

std::string SimUpdater::relaunch() {
    std::lock_guard lock(mutex_);
    ++relaunches_;
    return {};
}

}  // namespace kelvo::platform
