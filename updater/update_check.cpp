/*
 * Runs one update check as a sequence of phases in the shared update state: checking, then
 * up_to_date, failed, or downloading followed by ready. Every phase change goes through
 * change_state and is sent to the page with emit_state, so the page follows the check while it
 * runs. The updater is asked in order to check, download and install, and any failure ends the
 * sequence in failed with a checked time. run_check_now supplies the handle's clock and updater,
 * or an updater whose every step fails.
 */
#include "updater/update_check.h"

#include <algorithm>

#include "app/handle.h"
#include "app/log.h"
#include "platform/text/log_text.h"
#include "updater/update_settings.h"

namespace kelvo::updater {
namespace {

// Cap on the bytes of a failure message or offered version written to the log.
constexpr size_t update_message_bytes = 300;
// Fractions are compared with room for rounding, so equal steps of 2% each count.
constexpr double update_fraction_slack = 1e-9;

// Wall-clock time as whole seconds since the Unix epoch, stored as checked_at.
int64_t update_unix_seconds(platform::Clock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
}

// Applies a change that is never refused and emits the result. The value returned and emitted is
// the copy taken under the lock, not a later read.
UpdateState update_set(const std::function<void(UpdateState&)>& change) {
    auto [state, changed] = change_state([&](UpdateState& s) {
        change(s);
        return true;
    });
    emit_state(state);
    return state;
}

// Clears progress but leaves version as it was, so a failed download still shows the offered
// version.
UpdateState update_fail(platform::Clock& clock, const platform::UpdateFailure& failure, const char* error) {
    log::line(std::string("[update] check failed (") + error + "): " + text::for_log(failure.message, update_message_bytes));
    const int64_t now = update_unix_seconds(clock);
    return update_set([&](UpdateState& s) {
        s.phase = phase::failed;
        s.error = error;
        s.progress.reset();
        s.checked_at = now;
    });
}

}  // namespace

UpdateState run_check(platform::Updater& updater, platform::Clock& clock, const platform::UpdaterSettings& settings) {
    // Seeing a running check and starting one happen under one lock, so two never run together.
    auto [started, changed] = change_state([](UpdateState& s) {
        // ready also refuses: once an update is installed, later checks return the state untouched
        // until the restart. checking and downloading keep two runs from overlapping.
        if (s.phase == phase::checking || s.phase == phase::downloading || s.phase == phase::ready) return false;
        s.phase = phase::checking;
        s.error.reset();
        return true;
    });
    // Refused: the caller gets the running or ready state and no event is sent.
    if (!changed) return started;
    emit_state(started);

    const platform::UpdateCheck found = updater.check(settings);
    if (const auto* failure = std::get_if<platform::UpdateFailure>(&found))
        return update_fail(clock, *failure, failure->network ? update_error::no_internet : update_error::failed);
    // An empty result means the feed offers nothing newer.
    if (std::holds_alternative<std::monostate>(found)) {
        log::line("[update] up to date (" + settings.current_version + ")\n");
        const int64_t now = update_unix_seconds(clock);
        return update_set([&](UpdateState& s) {
            s.phase = phase::up_to_date;
            // The version is cleared so an offer from an earlier check does not linger.
            s.version.reset();
            s.checked_at = now;
        });
    }
    const auto& offer = std::get<platform::UpdateOffer>(found);
    // The cut text is for the log only; the state keeps the full offered version.
    const std::string version = text::for_log(offer.version, update_message_bytes);
    log::line("[update] " + settings.current_version + " \xE2\x86\x92 " + version + ": downloading\n");
    update_set([&](UpdateState& s) {
        s.phase = phase::downloading;
        s.version = offer.version;
        s.progress = 0.0;
    });

    const double step = updater_parameters().progress_step;
    uint64_t received = 0;
    double reported = 0;
    // Counts received bytes on every chunk, but with an unknown or zero total no fraction is
    // reported. Example with step 0.02 and total 1000: after 20 bytes the fraction is 0.02, and
    // 0.02 − 0 + slack is not below 0.02, so it is reported; the next report comes at 0.04. The
    // slack keeps a difference like 0.0199999 from being refused.
    auto progress = [&](uint64_t chunk, std::optional<uint64_t> total) {
        received += chunk;
        if (!total || *total == 0) return;
        // Clamped at 1 when more bytes arrive than the total announced.
        const double fraction = std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
        if (fraction - reported + update_fraction_slack < step) return;
        reported = fraction;
        update_set([&](UpdateState& s) { s.progress = fraction; });
    };
    const platform::DownloadResult downloaded = updater.download(settings, offer, progress);
    if (const auto* failure = std::get_if<platform::UpdateFailure>(&downloaded))
        return update_fail(clock, *failure, update_error::failed);

    log::line("[update] downloaded, installing\n");
    // install answers only with a failure or nothing; it is given the string the download
    // returned.
    if (auto failure = updater.install(settings, offer, std::get<std::string>(downloaded)))
        return update_fail(clock, *failure, update_error::failed);

    log::line("[update] " + version + " installed; it starts with the next launch\n");
    const int64_t now = update_unix_seconds(clock);
    // The version is kept, so the page can show which version waits for the restart.
    return update_set([&](UpdateState& s) {
        s.phase = phase::ready;
        s.progress.reset();
        s.checked_at = now;
    });
}

// Without a clock no check runs, and the current state comes back unchanged.
UpdateState run_check_now() {
    const app::Handle h = app::handle();
    if (!h.clock) return current_state();
    if (!h.updater) {
        // Still one whole sequence, so the page sees the check end in "failed".
        struct NoUpdater final : platform::Updater {
            platform::UpdateCheck check(const platform::UpdaterSettings&) override {
                return platform::UpdateFailure{false, "this build has no updater"};
            }
            platform::DownloadResult download(const platform::UpdaterSettings&, const platform::UpdateOffer&,
                                              const platform::DownloadProgress&) override {
                return platform::UpdateFailure{false, "this build has no updater"};
            }
            std::optional<platform::UpdateFailure> install(const platform::UpdaterSettings&,
                                                           const platform::UpdateOffer&, const std::string&) override {
                return platform::UpdateFailure{false, "this build has no updater"};
            }
            std::string tidy_previous() override { return {}; }
            std::string relaunch() override { return "this build has no updater"; }
        } none;
        return run_check(none, *h.clock, updater_settings_from_environment());
    }
    return run_check(*h.updater, *h.clock, updater_settings_from_environment());
}

}  // namespace kelvo::updater
