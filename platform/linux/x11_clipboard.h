#pragma once
// The clipboard as the X11 CLIPBOARD selection: this process owns it and serves
// the text from its own thread until another client takes the selection.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/clipboard.h"

namespace kelvo::platform {

class X11Clipboard final : public Clipboard {
public:
    X11Clipboard();
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    CopyResult copy(std::string_view text) override;

private:
    struct Server;
    bool start_locked(std::string& error);

    std::mutex mutex_;
    std::condition_variable cv_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    std::optional<std::string> pending_;
    std::uint64_t asked_ = 0, answered_ = 0;
    bool owned_ = false;
};

}  // namespace kelvo::platform
