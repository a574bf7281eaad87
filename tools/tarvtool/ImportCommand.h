// tarvtool import [-binary] [-fps N] [-anim NAME] SCENE OUTDIR: a glTF 2.0, COLLADA, FBX or other
// scene Assimp reads, written as the engine's scene document with its meshes and pictures.
#pragma once

int importCommand(int argc, char** argv);
