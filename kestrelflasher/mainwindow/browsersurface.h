#pragma once

class QWidget;

namespace kf {

// The browser engine draws its views through OpenGL. A top-level window whose native window
// was made for plain drawing is destroyed and made again when its first such view arrives (the
// user sees it vanish and come back, and the desktop may place it anew). Called before the
// window first shows, this gives it a hidden OpenGL child, so that its first native window is
// already the kind the views need and stays for the whole run.
void PrepareWindowForBrowsers(QWidget* window);

}  // namespace kf
