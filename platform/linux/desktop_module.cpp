// The entry point of kelvo-flow-desktop.so: the X11 desktop and PulseAudio capture.
#include <exception>
#include <string_view>
#include <type_traits>

#include "platform/linux/desktop_module.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/module_build.h"
#include "platform/linux/pulse_audio_input.h"

namespace kelvo::platform {
namespace {

// input_ is declared before desktop_, so it is built first and destroyed last; the pointer handed
// to desktop_ in the constructor depends on that.
class LinuxDesktopFacilities final : public DesktopFacilities {
public:
    explicit LinuxDesktopFacilities(const DesktopModuleParams& p)
        : desktop_(*p.runner, p.main_window_title, p.executable, p.home, p.autostart_entry_path) {
        desktop_.set_microphone_probe(p.microphone_probe);
        // The lambda returns the address of this object's own input_, which stays valid while the
        // facilities live.
        desktop_.set_microphone_input([input = &input_] { return input; });
    }
    Desktop desktop() override { return desktop_.desktop(); }
    AudioInput& audio_input() override { return input_; }

private:
    PulseAudioInput input_;
    LinuxDesktop desktop_;
};

}  // namespace
}  // namespace kelvo::platform

// Every failure returns null with `error` set; exceptions are caught here rather than crossing the
// C boundary into the loader.
extern "C" __attribute__((visibility("default"))) kelvo::platform::DesktopFacilities* kelvo_desktop_create(
    const char* build_id, const kelvo::platform::DesktopModuleParams* params, std::string* error) {
    using namespace kelvo::platform;
    // Ties the exported function's type to DesktopCreate, so a change to either stops the build.
    static_assert(std::is_same_v<decltype(kelvo_desktop_create), DesktopCreate>);
    try {
        // A null build id counts as another build; the check comes before `params` is read.
        if (!build_id || std::string_view(build_id) != module_build_id) {
            *error = std::string(desktop_module_file) + " is from another build";
            return nullptr;
        }
        if (!params || !params->runner) {
            *error = "no process runner was given";
            return nullptr;
        }
        return new LinuxDesktopFacilities(*params);
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "unknown exception";
    }
    return nullptr;
}
