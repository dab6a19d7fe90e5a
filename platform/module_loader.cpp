// Finding and loading an optional module.
#include "platform/module_loader.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/module_check.h"
#include "quorvel/version.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace quorvel {

namespace {

#ifndef _WIN32
// The module's place follows from where the engine itself is at run time, so
// an installed copy never reaches back into the tree it was built in:
// QUORVEL_MODULE_DIR when set; beside the program or library that holds the
// engine (a build folder); the modules folder of the prefix it is installed
// in; then the search path of the program that holds it (a build folder's
// runpath), and last the folder the engine's own build installs it in, where
// a program built against the installed library finds it wherever it runs.
// The file of the program or shared object that holds the engine, as the
// loader names it; null when it cannot tell.
const char* holderName() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&loadModuleTable), &info) != 0) return info.dli_fname;
    return nullptr;
}

std::filesystem::path engineFile() {
    if (const char* name = holderName(); name != nullptr && name[0] == '/') return name;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}

// The folders the object holding the engine has its libraries searched in
// (its runpath among them), as the dynamic loader would search them for a
// bare name, then the installed modules folder. Asked of the loader rather
// than left to dlopen: a sanitizer's interceptor would make itself the caller
// whose search path counts.
std::vector<std::filesystem::path> searchFolders() {
    std::vector<std::filesystem::path> folders{QUORVEL_WORLD_INSTALLED};
    void* holder = nullptr;
    if (const char* name = holderName(); name != nullptr) holder = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (holder == nullptr) holder = ::dlopen(nullptr, RTLD_LAZY);
    if (holder == nullptr) return folders;
    Dl_serinfo size{};
    if (::dlinfo(holder, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<std::max_align_t> room(size.dls_size / sizeof(std::max_align_t) + 1);
        auto* list = reinterpret_cast<Dl_serinfo*>(room.data());
        *list = size;
        if (::dlinfo(holder, RTLD_DI_SERINFO, list) == 0)
            for (unsigned i = 0; i < list->dls_cnt; ++i)
                if (list->dls_serpath[i].dls_name != nullptr && list->dls_serpath[i].dls_name[0] != '\0')
                    folders.emplace(folders.end() - 1, list->dls_serpath[i].dls_name);
    }
    ::dlclose(holder);
    return folders;
}

}  // namespace

const void* loadModuleTable(const std::string& name, const char* entryName, const EntryCall& call, const TableCheck& check,
                            std::string& reason) {
    const void* table = nullptr;
    [&] {
        std::vector<std::filesystem::path> places;
        bool searchPath = false;
        std::string lookedIn;
        const char* chosen = std::getenv("QUORVEL_MODULE_DIR");
        if (chosen != nullptr && *chosen != '\0') {
            places.push_back(std::filesystem::path(chosen) / name);
            lookedIn = std::string(" in QUORVEL_MODULE_DIR (") + chosen + ")";
        } else {
            const auto holder = engineFile();
            if (!holder.empty()) {
                const auto folder = holder.parent_path();
                places.push_back(folder / name);
                // A program in <prefix>/bin, or a library in <prefix>/<libdir>.
                places.push_back(folder.parent_path() / QUORVEL_WORLD_RELATIVE / name);
                places.push_back(folder.parent_path() / "lib/quorvel/modules" / name);
                places.push_back(folder / "quorvel/modules" / name);
                lookedIn = " beside " + holder.string() + " or in " + (folder.parent_path() / QUORVEL_WORLD_RELATIVE).string() +
                           " or " QUORVEL_WORLD_INSTALLED;
            }
            searchPath = true;
        }
        auto load = [&](const char* place) {
            // Lazily: a module is linked to bind at once, so a symbol it lacks
            // still fails here; its libraries bind what a run calls.
            void* module = ::dlopen(place, RTLD_LAZY | RTLD_LOCAL);
            if (module == nullptr) {
                reason = ::dlerror();
                return false;
            }
            void* const entry = ::dlsym(module, entryName);
            if (entry == nullptr) {
                reason = std::string(place) + " has no entry point";
                ::dlclose(module);
                return false;
            }
            const void* found = call(entry);
            reason = check(found, place);
            if (!reason.empty()) {
                ::dlclose(module);
                return false;
            }
            table = found;
            return true;
        };
        // A module that is there but does not load is reported as it is; a
        // damaged one is passed over before dlopen can crash on it.
        std::string broken;
        auto tryPlace = [&](const std::filesystem::path& place) {
            std::string damage = moduleDamage(place.string());
            if (damage.empty() && load(place.c_str())) return true;
            if (broken.empty()) broken = damage.empty() ? reason : std::move(damage);
            return false;
        };
        std::error_code ec;
        for (const auto& place : places)
            if (std::filesystem::exists(place, ec) && tryPlace(place)) return;
        // Then only the program's own search path, where the first module
        // found is the one: a name that is not there fails rather than
        // reaching a module of some other build.
        if (broken.empty() && searchPath)
            for (const auto& folder : searchFolders()) {
                if (!std::filesystem::exists(folder / name, ec)) continue;
                if (tryPlace(folder / name)) return;
                break;
            }
        reason = !broken.empty() ? broken
                                 : name + " was not found" + lookedIn + "; set QUORVEL_MODULE_DIR to the folder that holds it";
    }();
    return table;
}
#else
}  // namespace

const void* loadModuleTable(const std::string&, const char*, const EntryCall&, const TableCheck&, std::string& failure) {
    failure = "this system cannot load it";
    return nullptr;
}
#endif

std::string versionMismatch(const char* place, bool found, std::uint32_t interface, const char* build,
                            std::uint32_t ours) {
    if (found && interface == ours && build != nullptr && std::strcmp(build, QUORVEL_VERSION) == 0) return {};
    const std::string theirs = !found ? std::string("an unknown version")
                                      : "version " + std::string(build != nullptr ? build : "?") + " (interface " +
                                            std::to_string(interface) + ")";
    return std::string("the module ") + place + " is of " + theirs + ", and this program of version " +
           QUORVEL_VERSION + " (interface " + std::to_string(ours) + ")";
}

}  // namespace quorvel
