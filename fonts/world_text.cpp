// Finding and loading the module for characters outside Windows-1252.
#include "fonts/world_text.h"

#include "platform/module_check.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace quorvel {

namespace {

#ifndef _WIN32
// Beside the program first (a build folder), then where an installation
// puts it relative to the program (a package installs into another prefix
// than the build's), then where it was built and where it is installed.
MakeWorldText loadModule(std::string& failure) {
    static std::once_flag once;
    static MakeWorldText entry = nullptr;
    static std::string reason;
    std::call_once(once, [] {
        std::vector<std::filesystem::path> places;
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            places.push_back(self.parent_path() / QUORVEL_WORLD_MODULE);
            places.push_back(self.parent_path().parent_path() / QUORVEL_WORLD_RELATIVE / QUORVEL_WORLD_MODULE);
        }
        places.emplace_back(std::filesystem::path(QUORVEL_WORLD_BUILT) / QUORVEL_WORLD_MODULE);
        places.emplace_back(std::filesystem::path(QUORVEL_WORLD_INSTALLED) / QUORVEL_WORLD_MODULE);
        for (const auto& place : places) {
            if (!std::filesystem::exists(place, ec)) continue;
            if (std::string damage = moduleDamage(place.string()); !damage.empty()) {
                reason = std::move(damage);  // a damaged module is passed over, as one that fails to load
                continue;
            }
            void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                reason = ::dlerror();
                continue;
            }
            entry = reinterpret_cast<MakeWorldText>(::dlsym(module, kMakeWorldText));
            if (entry != nullptr) return;
            reason = place.string() + " has no entry point";
        }
        if (reason.empty()) reason = std::string(QUORVEL_WORLD_MODULE) + " was not found";
    });
    failure = reason;
    return entry;
}
#else
MakeWorldText loadModule(std::string& failure) {
    failure = "this system cannot load it";
    return nullptr;
}
#endif

}  // namespace

std::unique_ptr<WorldText> makeWorldText(const WorldRun& run) {
    std::string failure;
    const MakeWorldText make = loadModule(failure);
    if (make == nullptr)
        throw Error(Problem::fonts,
                    "The fonts for the characters outside Windows-1252 cannot be used: " + failure + ".");
    std::unique_ptr<WorldText> world(make(&run, &failure));
    if (!world) throw Error(Problem::fonts, failure);
    return world;
}

void raise(const WorldText::Failure& failure) {
    if (!failure.message.empty()) throw Error(failure.problem, failure.message, failure.path);
}

std::string missingFontAdvice(std::int64_t count, char32_t first) {
    const char32_t c = first;
    const bool eastAsian = (c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7B0) ||
                           (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFFF0) || (c >= 0x20000 && c < 0x3FFFE);
    std::string family;
    if (eastAsian) family = "Noto Sans CJK (Debian package fonts-noto-cjk)";
    else if (first >= 0x1F000) family = "Symbola (Debian package fonts-symbola)";
    else family = "a Noto family for that script (Debian packages fonts-noto-core, fonts-noto-extra)";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(first));
    return std::to_string(count) + (count == 1 ? " character has" : " characters have") +
           " no glyph in any installed font and " + (count == 1 ? "was" : "were") +
           " written as \"?\" (the first is " + code + "); install a font family that covers " +
           (count == 1 ? "it" : "them") + ", such as " + family + ".";
}

}  // namespace quorvel
