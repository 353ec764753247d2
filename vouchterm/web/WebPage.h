// The web page of vouchterm's third tab lives in a module of its own (vouchterm_web.so beside
// the program), loaded the first time the tab is shown, so that start-up never pays for the
// browser engine. These are the module's two entry points.
#pragma once

class QWidget;

extern "C" {
// A web view as a child of parent, a notice in its place when the engine may not run (as root
// without the sandbox setting), or nullptr when the engine cannot start.
using VouchtermWebCreate = QWidget* (*)(QWidget* parent);
QWidget* vouchterm_web_create(QWidget* parent);
// Lets the view load the address (UTF-8); the view then stays on that address's origin.
using VouchtermWebNavigate = void (*)(QWidget* view, const char* url);
void vouchterm_web_navigate(QWidget* view, const char* url);
}
