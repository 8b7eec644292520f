#pragma once
// The updater on Linux: the feed and the archive over libcurl, the archive streamed into the
// user's cache folder, minisign checked with libsodium, and the installed program's folder
// replaced in one rename.
//
// An installed program is a folder <prefix>/lib/kelvo-flow laid out as a prefix of its own
// (bin/kelvo-flow, lib/kelvo-flow/ for the modules, share/kelvo-flow/), with <prefix>/bin/kelvo-flow
// a link to its program. An update unpacks the new folder beside it and exchanges the two
// (renameat2 RENAME_EXCHANGE), so the installed program is never half replaced; the old
// folder is removed at the next start.
#include <cstdint>
#include <string>

#include "platform/updater.h"

namespace kelvo::platform {

struct LinuxUpdaterParams {
    std::string cache_dir;   // where archives are downloaded
    std::string executable;  // the running program, as /proc/self/exe names it
    uint64_t manifest_limit_bytes = 1024 * 1024;
    uint64_t archive_limit_bytes = 512ull * 1024 * 1024;
    uint64_t unpacked_limit_bytes = 2ull * 1024 * 1024 * 1024;
    long connect_timeout_ms = 10'000;
    long redirects_max = 5;
};

// $XDG_CACHE_HOME (when absolute) or HOME/.cache, then "/kelvo-flow"; empty without either.
std::string linux_update_cache_dir(const char* xdg_cache_home, const std::string& home);

struct InstalledFolder {
    std::string folder;   // <prefix>/lib/kelvo-flow
    std::string problem;  // why the program is not an installed copy; empty when it is
};
InstalledFolder installed_folder_of(const std::string& executable);

class LinuxUpdater final : public Updater {
public:
    explicit LinuxUpdater(LinuxUpdaterParams params);
    UpdateCheck check(const UpdaterSettings& settings) override;
    DownloadResult download(const UpdaterSettings& settings, const UpdateOffer& offer,
                            const DownloadProgress& progress) override;
    std::optional<UpdateFailure> install(const UpdaterSettings& settings, const UpdateOffer& offer,
                                         const std::string& archive) override;
    std::string tidy_previous() override;
    std::string relaunch() override;

private:
    LinuxUpdaterParams params_;
};

}  // namespace kelvo::platform
