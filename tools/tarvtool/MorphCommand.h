// tarvtool morph FILE.tmorph: the targets of a morph file, or why the engine refuses it.
#pragma once

int morphCommand(int argc, char** argv);
