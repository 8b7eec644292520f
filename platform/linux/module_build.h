#pragma once
// What both sides of a module boundary compare before anything else crosses it: C++ records
// (strings, std::function, the options) cross, so a module is used only by the build it was
// made with. The build folder's id is set by the build; the compiler's version guards the
// library types' layout.
#ifndef KELVO_MODULE_BUILD_ID
#error "KELVO_MODULE_BUILD_ID is set by the build for the files at a module boundary"
#endif

namespace kelvo::platform {

inline constexpr const char* module_build_id = KELVO_MODULE_BUILD_ID " " __VERSION__;

}  // namespace kelvo::platform
