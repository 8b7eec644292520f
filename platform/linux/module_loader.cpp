/*
 * Finds and loads a named shared object beside the program: module_candidates gives two absolute
 * paths built from the executable's folder, and open_module tries them in order with dlopen and
 * looks up the entry symbol. The first candidate that is a regular file decides the result, so a
 * load or lookup failure there is returned without trying the next one.
 */
#include "platform/linux/module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/linux/own_executable.h"

namespace kelvo::platform {

// A relative or empty path gives no candidates; "/p/bin/kelvo-flow" with "m.so" gives
// "/p/bin/m.so" and then "/p/bin/../lib/kelvo-flow/m.so".
std::vector<std::string> module_candidates(std::string_view executable, std::string_view file_name) {
    const auto slash = executable.rfind('/');
    if (executable.empty() || executable.front() != '/' || slash == std::string_view::npos) return {};
    const std::string folder(executable.substr(0, slash + 1));
    return {folder + std::string(file_name), folder + "../lib/kelvo-flow/" + std::string(file_name)};
}

ModuleEntry open_module(std::string_view file_name, const char* entry_name) {
    const std::string name(file_name);
    const auto candidates = module_candidates(own_executable(), file_name);
    if (candidates.empty()) return {nullptr, name + ": the program's own path is unknown"};
    for (const auto& path : candidates) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // An absolute path: the dynamic loader searches nowhere else for it.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // RTLD_NOW makes unresolved symbols fail here, with dlerror's text, rather than at first
        // use.
        if (!handle) {
            const char* why = ::dlerror();
            return {nullptr, name + ": " + (why ? why : "cannot be loaded")};
        }
        void* symbol = ::dlsym(handle, entry_name);
        if (!symbol) return {nullptr, name + ": no entry point " + entry_name};
        return {symbol, {}};
    }
    return {nullptr, name + ": not found next to the program"};
}

}  // namespace kelvo::platform
