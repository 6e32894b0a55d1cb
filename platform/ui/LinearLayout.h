#pragma once
// The shared arithmetic of the horizontal and vertical layouts: fixed sizes first, the rest
// shared by the stretching children, each child's padding and limits kept.

#include "platform/ui/UIDefs.h"

#include <memory>
#include <vector>

class CControlUI;

namespace corvane::ui {

enum class Axis { Horizontal, Vertical };

// Places the visible, non-floating children in inner, offset by scroll along the axis; returns
// the length the content takes along the axis.
int LayOutLinear(const std::vector<std::unique_ptr<CControlUI>>& items, RECT inner, int childPadding, Axis axis,
                 int scroll);

}  // namespace corvane::ui
