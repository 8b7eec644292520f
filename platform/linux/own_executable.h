#pragma once
#include <string>

namespace kelvo::platform {

// This program's path from /proc/self/exe; empty when it cannot be read.
std::string own_executable();

}  // namespace kelvo::platform
