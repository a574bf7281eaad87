// The engine started on the null driver for tarvtool's commands, its messages on standard error.
#pragma once

// False (with a message) when the engine does not start; taShutdown() ends it. `openGL` starts it on
// the OpenGL driver instead, in a small window (a display is needed: xvfb-run without one).
bool taToolStartEngine(bool openGL = false);
