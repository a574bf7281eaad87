// HLSL source text as Direct3D 9 code writes it: a small lexer, and the pre-pass that makes such text
// ready for the shader front end. The pre-pass removes what only the effect framework reads
// (texture declarations, technique and pass blocks, annotations, sampler_state initialisers, string,
// VertexShader and PixelShader variables) and rewrites what Direct3D 9 accepted and the front end does
// not (flat array initialisers, vector-to-array casts, SamplerState used with tex2D, assignments to
// globals, a UTF-8 byte-order mark). Line numbers are kept, so the front end's messages still point
// into the file.
#pragma once

#include <set>
#include <string>
#include <vector>

struct STaHlslToken {
    enum EKind { IDENTIFIER, NUMBER, STRING, PUNCT };
    EKind kind = PUNCT;
    size_t begin = 0, end = 0; // byte range in the text
    int line = 1;
    // -1 outside preprocessor directives, else the index of the directive's "#" token.
    int directive = -1;
    // True for the body of a #define (after the macro's name and parameter list).
    bool defineBody = false;
};

// The tokens of `text`: comments and white space skipped, line continuations joined.
std::vector<STaHlslToken> taHlslTokens(const std::string& text);

// Globals a function assigns to are declared under this prefix, with a private copy under the
// HLSL name: the reflection names such a constant without the prefix.
constexpr const char* TA_HLSL_WRITABLE_PREFIX = "ta_u_";

// The pre-pass. On a construct that cannot be translated, `error` names the file and line
// ("ERROR: file:line: ...") and the result is empty. `reachable`, when given, names the functions
// the entry point reaches: an unsupported intrinsic in any other function is replaced by a call to
// `ta_unreached` (which the translator declares, returning 0) instead of failing.
std::string taPrepareHlsl(const std::string& source, const std::string& fileName, std::string& error,
                          const std::set<std::string>* reachable = nullptr);

// The names of the functions `entryPoint` calls, directly or not (itself included), over the texts
// of a source and its includes.
std::set<std::string> taHlslReachableFunctions(const std::vector<std::string>& texts, const std::string& entryPoint);

// The identifier names the effect framework reads as a texture declaration's type ("texture",
// "texture2D", ...), compared as the framework does.
bool taHlslIsEffectTextureType(const std::string& word);

// The GL_... and VULKAN names the directives of `text` test. The front end predefines such macros
// for its own targets; a Direct3D 9 source must not see them (it would take a GLSL path), so the
// translator undefines each one the source asks about.
std::vector<std::string> taHlslPlatformMacros(const std::string& text);
