// SPDX-License-Identifier: MIT
#include "module_loader.h"

#include "backend_module.h"
#include "diag.h"
#include "missing_backend.h"

#include <charconv>
#include <cstdint>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace cidbox {
namespace {

// The file mapped at `address` as the kernel names it (absolute, with
// links resolved), from /proc/self/maps; "" when not found.
std::string mappedFile(uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        const size_t dash = range.find('-');
        if (dash == std::string::npos)
            continue;
        uintptr_t begin = 0, end = 0;
        const char* text = range.data();
        if (std::from_chars(text, text + dash, begin, 16).ec != std::errc() ||
            std::from_chars(text + dash + 1, text + range.size(), end, 16).ec != std::errc())
            continue;
        if (address < begin || address >= end)
            continue;
        // A file replaced on disk is shown with " (deleted)": its folder
        // no longer tells where the library came from.
        if (path.empty() || path[0] != '/' || path.ends_with(" (deleted)"))
            return {};
        return path;
    }
    return {};
}

// Why dlopen failed, without the file name it puts first.
std::string dlopenProblem(const std::string& file)
{
    const char* e = ::dlerror();
    std::string why = e != nullptr ? std::string(e) : std::string("no reason given");
    if (why.starts_with(file + ": "))
        why.erase(0, file.size() + 2);
    return why;
}

std::unique_ptr<Backend> missing(const std::string& kind, const std::string& what)
{
    reportOnce("the " + kind + " backend " + what + "; the box is missing");
    return makeMissingBackend();
}

} // namespace

std::string moduleFolder(std::string* why)
{
    // Where the loader found this library: dladdr gives the name it was
    // opened by, which is relative when a program or LD_LIBRARY_PATH gave a
    // relative one; the current folder may have changed since, so the
    // kernel's absolute name of the mapping is used then.
    const auto* self = reinterpret_cast<const void*>(&moduleFolder);
    Dl_info info{};
    std::string path;
    if (::dladdr(self, &info) != 0 && info.dli_fname != nullptr)
        path = info.dli_fname;
    if (path.empty() || path[0] != '/')
        path = mappedFile(reinterpret_cast<uintptr_t>(self));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        if (why != nullptr)
            *why = "the library's own file cannot be found";
        return {};
    }
    return path.substr(0, slash) + "/cidbox";
}

std::unique_ptr<Backend> makeModuleBackend(const std::string& kind, const DeviceSetting& setting,
                                           const std::string& runtimeFolder)
{
    std::string why;
    const std::string folder = moduleFolder(&why);
    if (folder.empty())
        return missing(kind, "module cannot be looked for (" + why + ")");
    const std::string file = folder + "/cidbox-" + kind + ".so";
    // Never unloaded (RTLD_NODELETE, no dlclose): a backend built by it may
    // live until the library itself goes, and its threads run its code.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
        return missing(kind, "module " + file + " cannot be loaded (" + dlopenProblem(file) + ")");
    auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntry));
    if (entry == nullptr)
        return missing(kind, "module " + file + " has no entry " + kModuleEntry);
    const BackendModule* module = entry();
    if (module == nullptr || module->interface != kModuleInterface ||
        module->settingSize != sizeof(DeviceSetting))
        return missing(kind,
                       "module " + file + " was built for another version of the library" +
                           (module != nullptr
                                ? " (interface " + std::to_string(module->interface) + ", " +
                                      "this library has " + std::to_string(kModuleInterface) + ")"
                                : std::string()));
    if (module->kind == nullptr || kind != module->kind || module->make == nullptr)
        return missing(kind, "module " + file + " holds another backend");
    std::unique_ptr<Backend> backend(module->make(setting, runtimeFolder));
    if (!backend)
        return missing(kind, "module " + file + " built no backend");
    return backend;
}

} // namespace cidbox
