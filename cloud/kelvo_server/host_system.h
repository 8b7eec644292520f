#pragma once
// What the cloud client says about the machine it runs on: the user agent, the
// details line of feedback, the machine key behind the device identifier, and
// how a web address is opened in the browser. macOS asks its system programs;
// Linux reads /etc/os-release, /etc/machine-id and the DMI product name.
#include <string>
#include <string_view>

#include "platform/process_runner.h"

namespace kelvo::cloud {

// "Debian 12" from the text of an os-release file: the first word of NAME and
// VERSION_ID; "Linux" when neither is there.
std::string linux_system_name(std::string_view os_release);

// "KelvoFlow-Linux/1.3.7 (Debian 12)" on Linux, "KelvoFlow-Mac/1.3.7 (macOS 14.5)" on macOS.
std::string host_user_agent();
// "Linux 1.3.7" or "Mac 1.3.7".
std::string host_app_label();
// "{system} · {model}"; read again on every call.
std::string host_details_line();
// The machine's own identifier (machine id or platform UUID), or "" when there is none.
std::string host_machine_key();
// The program that opens `url` in the default browser.
platform::ProcessRequest browser_open_request(const std::string& url);

// Tests only: Linux files are read below this folder instead of "/".
void set_system_root_for_tests(std::string root);

}  // namespace kelvo::cloud
