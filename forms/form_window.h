// Drawing a form's window from its settings. The caller owns the rt::Window (opened at the
// FormWindow's size and place) and so closes it on every way out; drawing cannot fail.
#pragma once
#include <cstdint>

#include "forms/form_settings.h"
#include "runtime/ui/window.h"

namespace forms {

// Draws frame, separators, gaps, paints, texts and shadow into an open window of the
// FormWindow's size (see FormWindow for the order).
void drawFormWindow(rt::Window& window, const FormWindow& settings);

// The attribute currently shown at a window position (the window's colour when the
// position is off the screen).
uint8_t colourAt(const rt::Window& window, int row, int col);

}  // namespace forms
