#pragma once
// What the macOS build asks its system programs, and how it reads their answers:
// the system version, the model, the platform UUID.
#include <string>
#include <string_view>

#include "platform/process_runner.h"

namespace kelvo::macos {

platform::ProcessRequest system_version_request();  // sw_vers -productVersion
platform::ProcessRequest model_request();           // sysctl -n hw.model
platform::ProcessRequest platform_uuid_request();   // ioreg -rd1 -c IOPlatformExpertDevice

// A program's standard output, trimmed; empty when it could not be run.
std::string trimmed_output(const platform::ProcessResult& result);

// The IOPlatformUUID value of ioreg's output, or "" when there is none.
std::string platform_uuid_from_ioreg(std::string_view output);

// "KelvoFlow-Mac/{app_version} (macOS {system_version})"
std::string user_agent(std::string_view app_version, std::string_view system_version);
// "macOS {version} · {model}"
std::string details_line(std::string_view system_version, std::string_view model);

}  // namespace kelvo::macos
