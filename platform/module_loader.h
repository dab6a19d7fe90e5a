// Finding and loading an optional module: a shared object with one exported
// function that returns its table of plain C functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

// Why a table found at `place` is not one this engine can use; empty when it can.
using TableCheck = std::function<std::string(const void* table, const char* place)>;
// Why a module at `place` whose table says `interface` and `build` is not of
// this engine's `ours` and version; empty when it is. `found` false: it
// handed back no table.
std::string versionMismatch(const char* place, bool found, std::uint32_t interface, const char* build,
                            std::uint32_t ours);

// Calls the exported function `symbol` as its own type, which the caller
// knows: a call through a pointer of another type is undefined.
using EntryCall = std::function<const void*(void* symbol)>;

// The table that module file `name`'s function `entry` returns (through `call`), from the
// first place it is found in (QUORVEL_MODULE_DIR when set; else beside the
// program or library that holds the engine, the modules folder of the
// prefix it is installed in, the search path of the program that holds it,
// and last the folder the engine's build installs it in), accepted by
// `check`; null, with why in `failure`, when none is. Not thread-safe: a
// caller loads each module once.
const void* loadModuleTable(const std::string& name, const char* entry, const EntryCall& call, const TableCheck& check,
                            std::string& failure);

}  // namespace quorvel
