// Running a piece of work on a stack of a known size, whatever the limit the
// program was started under.
#pragma once

#include <cstddef>
#include <functional>

namespace quorvel {

// The stack a conversion runs on: what the libraries it calls were made for
// (fontconfig's parser alone takes more than 64 KiB).
inline constexpr std::size_t kConversionStack = 8u << 20;

// Runs `work` on a thread of its own with a stack of `bytes`, and waits for
// it; false, with `work` not run, when no such thread can be had (too little
// memory, too many threads), so the caller runs it itself. A caller whose
// own stack holds half of `bytes` or more (the usual 8 MiB less its guard)
// runs `work` itself at once: a thread costs a stack and, to the allocator,
// a heap of its own, a few percent of a short run. The signals that
// end the program reach that thread meanwhile, as they would the caller.
// `work` must not throw.
bool runWithStack(std::size_t bytes, const std::function<void()>& work);

}  // namespace quorvel
