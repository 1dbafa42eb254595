// Windows on the screens technicians use: a window larger than the room the
// screen leaves it scrolls, and every window opens inside the screen.
#pragma once
#include <QSize>

class QWidget;

namespace gui {

// What a window manager's title bar and frame add to a window.
inline constexpr QSize window_decorations{8, 32};

// Shows `window`, a top-level window whose layout holds all it shows. When
// that is larger than the screen's available area leaves (decorations
// deducted), it goes into a scroll area, scrolled only in the direction
// that needs it, and the window's fixed size is as large as the room allows.
// The window opens over its parent, moved as far as needed to lie wholly
// inside the available area.
void show_fitted(QWidget* window);

}  // namespace gui
