/*
 * Provides the shared test helpers: swapping one facility in the installed application handle,
 * calling a bridge command and blocking on its answer, and making per-process scratch folders. A
 * function-local static records each folder and removes them all at process exit.
 */
#include "test_support.h"

#include <future>
#include <mutex>
#include <system_error>
#include <vector>
#include <unistd.h>

namespace kelvo::test {
namespace {

// The scratch folders this test process made, removed when it ends so runs leave nothing in /tmp.
struct ScratchFolders {
    std::mutex lock;
    std::vector<std::filesystem::path> made;
    // Runs during static destruction. Errors are ignored, so a folder that cannot be removed does
    // not stop the rest.
    ~ScratchFolders() {
        std::error_code ignored;
        for (const auto& dir : made) std::filesystem::remove_all(dir, ignored);
    }
};

ScratchFolders& scratch_folders() {
    // Built on first use, so temp_dir works from any test whatever the static initialisation
    // order.
    static ScratchFolders folders;
    return folders;
}

}  // namespace

void use_audio_input(platform::AudioInput* input) {
    // Copies the handle, changes one field and reinstalls the copy.
    auto h = app::handle();
    h.audio_input = input;
    app::set_handle(h);
}

void use_speech(platform::SpeechFacility* speech) {
    auto h = app::handle();
    h.speech = speech;
    app::set_handle(h);
}

bridge::Answer call(const std::string& name, const nlohmann::ordered_json& args, const std::string& window) {
    // The promise is shared with the callback, which may run after invoke returns. future.get
    // blocks until the answer is set.
    auto promise = std::make_shared<std::promise<bridge::Answer>>();
    auto future = promise->get_future();
    bridge::invoke({window}, name, args, [promise](const bridge::Answer& a) { promise->set_value(a); });
    return future.get();
}

std::filesystem::path temp_dir(const std::string& name) {
    // The process id in the name keeps concurrent test processes apart. A leftover folder with the
    // same name is removed first, so the directory starts empty.
    auto dir = std::filesystem::temp_directory_path() /
               ("kelvo-test-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto& folders = scratch_folders();
    std::lock_guard hold(folders.lock);
    folders.made.push_back(dir);
    return dir;
}

}  // namespace kelvo::test
