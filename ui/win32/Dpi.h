#pragma once
// The scale of the screen a window is on, for laying it out from its design
// in 96-dpi pixels.

#include <windows.h>

namespace qov {

// The dots per inch of the monitor `window` is on (Windows 10 1607 and
// later), or of the system (before that, or for no window).
UINT DpiOf(HWND window);

// The outer size of a window of `style` whose client area is `width` ×
// `height`, on a screen of `dpi`.
SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi);

// The work area (the screen less the taskbar) of the monitor `window` is on.
RECT WorkAreaOf(HWND window);

}  // namespace qov
