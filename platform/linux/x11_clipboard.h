#pragma once
// The clipboard as the X11 CLIPBOARD selection: this process owns it and serves
// the text from its own thread until another client takes the selection.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/clipboard.h"

namespace kelvo::platform {

struct X11ClipboardParameters {
    int owner_wait_ms;                // a copy waits this long for the clipboard thread to own the selection
    int idle_wake_ms;                 // the clipboard thread looks for a stop request at least this often
    std::size_t max_piece_bytes;      // the largest piece of a text sent in pieces (INCR)
    std::size_t max_open_transfers;   // requestors reading in pieces at once; the oldest is dropped past this
};
X11ClipboardParameters default_x11_clipboard_parameters();

class X11Clipboard final : public Clipboard {
public:
    explicit X11Clipboard(const X11ClipboardParameters& parameters = default_x11_clipboard_parameters());
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    CopyResult copy(std::string_view text) override;

private:
    struct Server;
    bool start_locked(std::string& error);

    const X11ClipboardParameters parameters_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    std::optional<std::string> pending_;
    std::uint64_t asked_ = 0, answered_ = 0;
    bool owned_ = false;
};

}  // namespace kelvo::platform
