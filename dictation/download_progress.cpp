/*
 * Formats a download's progress for a person and limits how often it is written. The free
 * functions build either a bar line that starts with a carriage return, so each write draws over
 * the last, or a plain line ending in a newline. DownloadProgressReport picks the form by whether
 * the output is a terminal and writes only when its step changes. finish is meant to follow the
 * last update.
 */
#include "dictation/download_progress.h"

#include <algorithm>
#include <cstdio>

namespace kelvo::dictation {
namespace {

constexpr uint64_t progress_kib = 1024;
constexpr uint64_t progress_mib = 1024 * 1024;
constexpr uint64_t progress_plain_unknown_step = 10 * progress_mib;

int progress_percent(uint64_t held, uint64_t total) {
    // A zero total counts as complete instead of dividing by zero. The result is capped at 100
    // when more bytes arrive than were announced.
    if (total == 0) return 100;
    return static_cast<int>(std::min<uint64_t>(100, held * 100 / total));
}

std::string progress_of(uint64_t held, uint64_t total) { return readable_size(held) + " of " + readable_size(total); }

}  // namespace

std::string readable_size(uint64_t bytes) {
    char text[32];
    if (bytes < progress_kib) std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < progress_mib) std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / progress_kib);
    else std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / progress_mib);
    return text;
}

std::string progress_bar_line(std::string_view name, uint64_t held, std::optional<uint64_t> total, int width) {
    std::string line = "\r" + std::string(name);
    if (!total) return line + "  " + readable_size(held);
    const int percent = progress_percent(held, *total);
    // Uses integer arithmetic: at width 30 and 40%, 12 of the 30 cells are filled.
    const int filled = width * percent / 100;
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d%%", percent);
    return line + " [" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '-') +
           "] " + pct + "  " + progress_of(held, *total);
}

std::string progress_plain_line(std::string_view name, uint64_t held, std::optional<uint64_t> total) {
    if (!total) return std::string(name) + ": " + readable_size(held) + "\n";
    return std::string(name) + ": " + std::to_string(progress_percent(held, *total)) + "% (" + progress_of(held, *total) + ")\n";
}

DownloadProgressReport::DownloadProgressReport(std::string name, bool terminal, std::function<void(const std::string&)> write)
    : name_(std::move(name)), terminal_(terminal), write_(std::move(write)) {}

void DownloadProgressReport::update(uint64_t held, std::optional<uint64_t> total) {
    // The step is the unit a person sees change. On a terminal it is the percent, or whole MiB
    // when the total is unknown. For plain lines it is percent / 10 (45% gives step 4), or 10 MiB
    // blocks when the total is unknown.
    int64_t step;
    if (terminal_) step = total ? progress_percent(held, *total) : static_cast<int64_t>(held / progress_mib);
    else step = total ? progress_percent(held, *total) / 10 : static_cast<int64_t>(held / progress_plain_unknown_step);
    // The first update always writes, because last_step_ starts empty.
    if (last_step_ && step == *last_step_) return;
    last_step_ = step;
    if (terminal_) {
        write_(progress_bar_line(name_, held, total));
        drawn_ = true;
    } else {
        write_(progress_plain_line(name_, held, total));
    }
}

void DownloadProgressReport::finish() {
    // Only a drawn bar is left without a newline; plain lines already end in one.
    if (terminal_ && drawn_) write_("\n");
    drawn_ = false;
}

}  // namespace kelvo::dictation
