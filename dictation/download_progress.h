#pragma once
// A download's progress shown to a person: on a terminal, one bar redrawn in place; otherwise
// (a log, a pipe) a plain line at every tenth of the file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::dictation {

// "1.5 KiB", "47.1 MiB": sizes as a person reads them.
std::string readable_size(uint64_t bytes);

// "\rNAME [########------]  40%  56.6 MiB of 141.1 MiB", or "\rNAME  56.6 MiB" when the size is unknown.
std::string progress_bar_line(std::string_view name, uint64_t held, std::optional<uint64_t> total, int width = 30);

// "NAME: 40% (56.6 MiB of 141.1 MiB)\n", or "NAME: 56.6 MiB\n" when the size is unknown.
std::string progress_plain_line(std::string_view name, uint64_t held, std::optional<uint64_t> total);

class DownloadProgressReport {
public:
    DownloadProgressReport(std::string name, bool terminal, std::function<void(const std::string&)> write);
    // Writes only when something a person would see changed: the whole percent on the bar, the
    // next tenth for plain lines (every 10 MiB when the size is unknown).
    void update(uint64_t held, std::optional<uint64_t> total);
    // Ends the bar's line.
    void finish();

private:
    std::string name_;
    bool terminal_;
    std::function<void(const std::string&)> write_;
    std::optional<int64_t> last_step_;
    bool drawn_ = false;
};

}  // namespace kelvo::dictation
