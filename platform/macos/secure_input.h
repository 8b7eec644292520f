#pragma once
// Who holds Secure Input on macOS: the session's owner pid named through /bin/ps.
#include <string>
#include <string_view>

#include "platform/process_runner.h"

namespace kelvo::macos {

// /bin/ps -p {pid} -o comm=
platform::ProcessRequest secure_input_owner_request(long pid);

// The owner's name from ps's output (a path): the first path component ending in ".app",
// without it; else the last component; "pid {pid}" when the output is empty.
std::string secure_input_owner_name(std::string_view ps_output, long pid);

}  // namespace kelvo::macos
