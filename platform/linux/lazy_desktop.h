#pragma once
// The Linux desktop facilities, loaded at their first use: until a feature reaches the front
// application, a field, the clipboard, a keystroke, a permission, a sound or the microphone,
// the process maps none of X11, AT-SPI or PulseAudio. Settings pages and the login item need
// none of them and are answered here. When the facilities cannot be loaded, one log line says
// why and every call answers as a desktop without them would.
#include <functional>
#include <memory>
#include <string>

#include "platform/audio_input.h"
#include "platform/desktop.h"
#include "platform/linux/desktop_module.h"

namespace kelvo::platform {

class LazyDesktop {
public:
    // Makes the facilities, or gives null with `error` set; called at most once.
    using Loader = std::function<DesktopFacilities*(std::string& error)>;
    using Log = std::function<void(const std::string& line)>;

    // `params.runner` must outlive this object. The default loader opens kelvo-flow-desktop.so.
    LazyDesktop(DesktopModuleParams params, Log log, Loader loader = {});
    ~LazyDesktop();
    LazyDesktop(const LazyDesktop&) = delete;
    LazyDesktop& operator=(const LazyDesktop&) = delete;

    // Valid as long as this object; `when_loaded` is set.
    Desktop desktop();
    AudioInput& audio_input();
    bool loaded() const;

    struct State;
    class Proxy;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<Proxy> proxy_;
};

// Loads kelvo-flow-desktop.so and makes its facilities.
DesktopFacilities* load_desktop_module(const DesktopModuleParams& params, std::string& error);

}  // namespace kelvo::platform
