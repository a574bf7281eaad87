// "tarvtool shader ...": how an HLSL shader translates, without a display.
#pragma once

// argv[0] is "shader". Returns the exit status: 0 translated, 1 errors, 2 usage.
int shaderCommand(int argc, char** argv);

// argv[0] is "link": "tarvtool link FILE VS_ENTRY|- PS_ENTRY [-D NAME[=VALUE]]..." translates a vertex
// and pixel entry point of FILE, compiles and links them as one program on the OpenGL driver (a
// display is needed: xvfb-run without one). "-" stands for a screen-quad vertex stage that passes
// on TEXCOORD0-3 and COLOR0 (for pixel shaders written alone). 0 linked, 1 errors, 2 usage.
int linkCommand(int argc, char** argv);
