#pragma once
// A nested message loop on the calling thread, as modal windows run: it pumps sent, posted,
// paint and timer messages until done() holds. A WM_QUIT ends it and is posted again, so the
// outer loop ends too.

#include <functional>

namespace corvane::os {

// True when done() became true, false when WM_QUIT ended the loop.
bool RunModalLoop(const std::function<bool()>& done);

}  // namespace corvane::os
