/*
 * Runs the share picker on the main thread through the shell and waits a limited time for its
 * answer on the calling thread. The result travels through a shared promise, so either side may
 * finish first.
 */
#include "insertion/share.h"

#include <future>
#include <memory>

namespace kelvo::insertion {

std::optional<std::string> share_text(platform::Shell& shell, platform::SharePicker& picker,
                                      const std::string& window_label, const std::string& text,
                                      const platform::ShareRect& rect, std::chrono::milliseconds limit) {
    // Shared with the main-thread task, which may outlive this wait.
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto answer = done->get_future();
    // The window label, text and rect are captured by copy, while picker is captured by reference.
    // An exception from the picker becomes an error text.
    shell.run_on_main([done, &picker, window_label, text, rect] {
        try {
            done->set_value(picker.share(window_label, text, rect));
        } catch (const std::exception& e) {
            done->set_value("share failed: " + std::string(e.what()));
        }
    });
    if (answer.wait_for(limit) != std::future_status::ready)
        return std::string("share failed: the main thread did not answer");
    return answer.get();
}

}  // namespace kelvo::insertion
