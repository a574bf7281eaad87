// The effect-framework reader: walks the file's global statements on the HLSL lexer's tokens
// (preprocessor lines are not expanded: declarations made through macros are the translator's
// business, not this reader's).
#include "effects/TaEffectDefFx.h"

#include "driver/TaHlslSource.h"
#include "effects/TaSemanticTable.h"
#include "files/TaFile.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Lower-cases ASCII letters one byte at a time; the cast to unsigned char keeps bytes above 127
// out of tolower's negative range.
std::string lower(std::string text)
{
    for (char& c : text)
        c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Words that may precede a declaration's type; readGlobal skips them, and of these only "static"
// and "const" keep a constant out of the model's parameters.
bool isQualifier(const std::string& word)
{
    return word == "uniform" || word == "extern" || word == "shared" || word == "volatile" || word == "row_major" ||
           word == "column_major" || word == "static" || word == "const";
}

// The model's type of an HLSL parameter type, or 0 for types the model does not hold.
int parameterType(const std::string& type)
{
    // Matching is exact and case-sensitive, unlike the sampler and texture lookups: "half3" gives
    // ETAFX_TYPE_FLOAT3, while "Float3" or "float3x3" give 0 and the declaration is dropped.
    static const struct {
        const char* name;
        int type;
    } types[] = {{"bool", ETAFX_TYPE_BOOL},     {"int", ETAFX_TYPE_INT},         {"uint", ETAFX_TYPE_INT},
                 {"dword", ETAFX_TYPE_INT},     {"float", ETAFX_TYPE_FLOAT},     {"half", ETAFX_TYPE_FLOAT},
                 {"float1", ETAFX_TYPE_FLOAT},  {"float2", ETAFX_TYPE_FLOAT2},   {"half2", ETAFX_TYPE_FLOAT2},
                 {"float3", ETAFX_TYPE_FLOAT3}, {"half3", ETAFX_TYPE_FLOAT3},    {"float4", ETAFX_TYPE_FLOAT4},
                 {"half4", ETAFX_TYPE_FLOAT4},  {"float4x4", ETAFX_TYPE_FLOAT4X4}, {"half4x4", ETAFX_TYPE_FLOAT4X4},
                 {"matrix", ETAFX_TYPE_FLOAT4X4}};
    for (const auto& t : types)
        if (type == t.name)
            return t.type;
    return 0;
}

// Case-insensitive; a non-zero result doubles as "this is a sampler" in readGlobal and addShader.
// Untyped "sampler" and "SamplerState" take the 2D kind, which parse may later pass on to a plain
// "texture".
int samplerType(const std::string& type)
{
    const std::string t = lower(type);
    if (t == "sampler" || t == "sampler2d" || t == "samplerstate")
        return ETAFX_TYPE_TEXTURE2D;
    if (t == "sampler1d")
        return ETAFX_TYPE_SAMPLER1D;
    if (t == "sampler3d")
        return ETAFX_TYPE_TEXTURE3D;
    if (t == "samplercube")
        return ETAFX_TYPE_TEXTURECUBE;
    return 0;
}

// The four Direct3D 10 spellings are matched exactly first; any other spelling
// taHlslIsEffectTextureType accepts is lower-cased and falls to the 2D kind unless it reads
// texture3d, texturecube or texture1d, so "texture" becomes ETAFX_TYPE_TEXTURE2D. One-dimensional
// textures take the SAMPLER1D kind.
int textureType(const std::string& type)
{
    // Direct3D 10 texture objects, read through SamplerStates (Texture2D.Sample).
    if (type == "Texture1D" || type == "Texture2D" || type == "Texture3D" || type == "TextureCube")
        return type == "Texture1D" ? ETAFX_TYPE_SAMPLER1D : type == "Texture3D" ? ETAFX_TYPE_TEXTURE3D
               : type == "TextureCube"                   ? ETAFX_TYPE_TEXTURECUBE
                                                         : ETAFX_TYPE_TEXTURE2D;
    if (!taHlslIsEffectTextureType(type))
        return 0;
    const std::string t = lower(type);
    return t == "texture3d" ? ETAFX_TYPE_TEXTURE3D : t == "texturecube" ? ETAFX_TYPE_TEXTURECUBE : t == "texture1d" ? ETAFX_TYPE_SAMPLER1D : ETAFX_TYPE_TEXTURE2D;
}

// Compile targets: "vs_2_0" -> ETATARGET_VS_2_0 and the like; 0 when unsupported.
int compileTarget(const std::string& name, int& stage)
{
    // The stage is written even when the target is refused: "vs_4_0" sets ETASTAGE_VERTEX and
    // returns 0. A name shorter than three characters compares unequal to both prefixes and gives
    // ETASTAGE_NONE.
    const std::string t = lower(name);
    stage = t.compare(0, 3, "vs_") == 0 ? ETASTAGE_VERTEX : t.compare(0, 3, "ps_") == 0 ? ETASTAGE_PIXEL : ETASTAGE_NONE;
    // Everything after the "vs_"/"ps_" prefix; a bare "ps_" leaves an empty version that matches
    // nothing.
    const std::string version = t.size() > 3 ? t.substr(3) : "";
    if (stage == ETASTAGE_VERTEX)
        return version == "1_1" ? ETATARGET_VS_1_1
               : (version == "2_0" || version == "2_a" || version == "2_sw") ? ETATARGET_VS_2_0
               : (version == "3_0" || version == "3_sw") ? ETATARGET_VS_3_0
                                                         : 0;
    // Every ps_1_x version collapses to one target: "ps_1_4" gives version "1_4", whose "1_"
    // prefix selects ETATARGET_PS_1_1.
    if (stage == ETASTAGE_PIXEL)
        return version.compare(0, 2, "1_") == 0 ? ETATARGET_PS_1_1
               : (version == "2_0" || version == "2_a" || version == "2_b" || version == "2_sw") ? ETATARGET_PS_2_0
               : (version == "3_0" || version == "3_sw") ? ETATARGET_PS_3_0
                                                         : 0;
    return 0;
}

// Direct3D blend and sampler state values as the model names them.
const char* blendFactor(const std::string& value)
{
    // Each Direct3D name is listed in lower case; the lookup lower-cases the value, so
    // "InvSrcAlpha" and "D3DBLEND_INVSRCALPHA" both give "ONE_MINUS_SRC_ALPHA".
    static const struct {
        const char* d3d;
        const char* model;
    } factors[] = {{"zero", "ZERO"},
                   {"one", "ONE"},
                   {"srccolor", "SRC_COLOR"},
                   {"invsrccolor", "ONE_MINUS_SRC_COLOR"},
                   {"srcalpha", "SRC_ALPHA"},
                   {"invsrcalpha", "ONE_MINUS_SRC_ALPHA"},
                   {"destalpha", "DEST_ALPHA"},
                   {"invdestalpha", "ONE_MINUS_DEST_ALPHA"},
                   {"destcolor", "DEST_COLOR"},
                   {"invdestcolor", "ONE_MINUS_DEST_COLOR"},
                   {"srcalphasat", "SRC_ALPHA_SATURATE"}};
    const std::string v = lower(value);
    for (const auto& f : factors)
        if (v == f.d3d || v == std::string("d3dblend_") + f.d3d)
            return f.model;
    // Unknown factors give nullptr, which readPass turns into an error naming the value.
    return nullptr;
}

// Case-insensitive; "Clamp" gives "CLAMP_TO_EDGE". Unknown modes give an empty string, which
// leaves the texture's field as if unset.
std::string addressMode(const std::string& value)
{
    const std::string v = lower(value);
    if (v == "wrap")
        return "WRAP";
    if (v == "clamp")
        return "CLAMP_TO_EDGE";
    if (v == "mirror")
        return "MIRROR";
    if (v == "border")
        return "BORDER";
    if (v == "mirroronce")
        return "MIRROR_CLAMP_TO_EDGE";
    return "";
}

std::string filterMode(const std::string& value)
{
    const std::string v = lower(value);
    if (v == "point")
        return "NEAREST";
    // The two quad filters have no model value of their own and are read as plain linear
    // filtering.
    if (v == "linear" || v == "gaussianquad" || v == "pyramidalquad")
        return "LINEAR";
    if (v == "anisotropic")
        return "ANISOTROPIC";
    if (v == "none")
        return "NONE";
    return "";
}

// Effect-framework files use mul(vector, matrix): a semantic names the matrix its name says, in the
// binder's own spelling. (The Tarv format reads the transposed matrix under a plain name, for
// mul(matrix, vector).) Semantics the binder does not know stay as written.
std::string frameworkSemantic(const std::string& semantic)
{
    // A semantic the table does not know is returned unchanged. A known one keeps its table name
    // when some row's binding spells that name (compared case-insensitively); otherwise it is
    // replaced by its row's binding.
    const STaSemanticName* entry = taFindSemantic(semantic.c_str());
    if (!entry)
        return semantic;
    for (size_t i = 0; i < taSemanticTableSize; ++i)
        if (strcasecmp(taSemanticTable[i].binding, entry->name) == 0)
            return entry->name;
    return entry->binding;
}

std::string baseName(const std::string& path)
{
    // Both separators are searched, so Windows and POSIX paths give the same base name; a path
    // with neither is returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Only the first message is kept, so the error reported is the one that stopped parsing, formatted
// as "name.fx(12): text". Returning false lets callers write "return fail(...)".
bool CTaEffectDefFx::fail(int line, const std::string& text)
{
    if (m_error.empty())
        m_error = baseName(getFileName()) + "(" + std::to_string(line) + "): " + text;
    return false;
}

// Out-of-range indices give an empty string, so lookahead past the last token simply fails to
// match.
std::string CTaEffectDefFx::word(size_t i) const
{
    return i < m_tokens.size() ? m_text.substr(m_tokens[i].begin, m_tokens[i].end - m_tokens[i].begin) : std::string();
}

// The length check comes first so a one-character pattern such as "<" never matches a longer token
// such as "<=" that starts with it; the comparison is case-sensitive.
bool CTaEffectDefFx::is(size_t i, const char* text) const
{
    if (i >= m_tokens.size())
        return false;
    const size_t length = strlen(text);
    return m_tokens[i].end - m_tokens[i].begin == length && m_text.compare(m_tokens[i].begin, length, text) == 0;
}

// Numbers and truth values of a default, an annotation value or an argument, separated by spaces;
// a string's text without its quotes.
std::string CTaEffectDefFx::valueText(size_t first, size_t last) const
{
    // Tokens other than numbers, true/false and strings (brackets, commas, type names) are
    // dropped: "float3(1.0f, -2, 0.5h)" gives "1.0 -2 0.5".
    std::string out;
    for (size_t i = first; i < last && i < m_tokens.size(); ++i) {
        const std::string w = word(i);
        std::string item;
        // A string ends the value at once and replaces anything gathered before it; quotes are
        // stripped only when the token holds at least two characters.
        if (m_tokens[i].kind == STaHlslToken::STRING)
            return w.size() >= 2 ? w.substr(1, w.size() - 2) : std::string();
        if (m_tokens[i].kind == STaHlslToken::NUMBER) {
            item = w;
            // Type suffixes are trimmed from the end ("1.5f" gives "1.5"), but not from
            // hexadecimal literals, whose final F or U-like digits must stay: "0x1F" is kept
            // whole.
            while (!item.empty() && strchr("fFhHlLuU", item.back()) && item.find_first_of("xX") == std::string::npos)
                item.pop_back();
            // A minus is taken only from inside the range, so a "-" just before `first` never
            // joins the value.
            if (i > first && is(i - 1, "-"))
                item = "-" + item;
        } else if (w == "true" || w == "TRUE") {
            item = "1";
        } else if (w == "false" || w == "FALSE") {
            item = "0";
        }
        if (!item.empty())
            out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

// Reads the annotation block at `i` when there is one (into `out`); the token after it.
size_t CTaEffectDefFx::skipAnnotations(size_t i, std::vector<SParameter>* out)
{
    // Without a "<" at `i` nothing is read and `i` is returned unchanged, so callers may call this
    // on any position.
    if (!is(i, "<"))
        return i;
    size_t at = i + 1;
    // Each entry runs to its ';'. An entry cut short by ">" or by the end of the tokens stops the
    // scan at that position.
    while (at < m_tokens.size() && !is(at, ">")) {
        // type name = value ;
        size_t end = at;
        while (end < m_tokens.size() && !is(end, ";") && !is(end, ">"))
            ++end;
        if (end >= m_tokens.size() || is(end, ">"))
            return end;
        size_t equals = at;
        while (equals < end && !is(equals, "="))
            ++equals;
        // An entry needs at least a type and a name before its "=", e.g. `string UIName =
        // "Color";` adds annotation UIName with value Color and type ETAFX_TYPE_NONE; with a null
        // `out` entries are only skipped.
        if (out && equals < end && equals >= at + 2) {
            SParameter annotation(word(equals - 1), valueText(equals + 1, end));
            const std::string type = lower(word(at));
            // The type is lower-cased before lookup, so "Float" annotations take ETAFX_TYPE_FLOAT
            // here, unlike declared parameters.
            annotation.type = type == "string" ? ETAFX_TYPE_NONE : parameterType(type);
            out->push_back(annotation);
        }
        at = end + 1;
    }
    // Steps over the closing ">" so the caller sees the token that follows the block.
    return at < m_tokens.size() ? at + 1 : at;
}

bool CTaEffectDefFx::parse(const std::string& source)
{
    // A UTF-8 byte-order mark is removed before lexing so it cannot become part of the first
    // token, and token offsets index the text without it.
    const bool bom = source.size() >= 3 && static_cast<unsigned char>(source[0]) == 0xEF &&
                     static_cast<unsigned char>(source[1]) == 0xBB && static_cast<unsigned char>(source[2]) == 0xBF;
    m_text = bom ? source.substr(3) : source;
    const std::vector<STaHlslToken> all = taHlslTokens(m_text);
    for (size_t i = 0; i < all.size(); ++i) {
        // The code reads a non-negative directive as the index of the first token of the
        // preprocessor line the token belongs to; such tokens never enter m_tokens.
        if (all[i].directive < 0) {
            m_tokens.push_back(all[i]);
            continue;
        }
        // "#define NAME VALUE": state values may name such a constant.
        const auto text = [&](size_t k) { return m_text.substr(all[k].begin, all[k].end - all[k].begin); };
        // Only a line of exactly four tokens ("#", define, NAME, one-token body) is recorded:
        // "#define MYBLEND InvSrcAlpha" stores MYBLEND -> InvSrcAlpha, while function-like or
        // multi-token macros are ignored.
        if (size_t(all[i].directive) == i && i + 3 < all.size() && text(i + 1) == "define" &&
            all[i + 2].directive == int(i) && all[i + 3].directive == int(i) && all[i + 3].defineBody &&
            (i + 4 >= all.size() || all[i + 4].directive != int(i)))
            m_macros[text(i + 2)] = text(i + 3);
    }
    // Tokens below this count are the file's own; included tokens are appended after it and are
    // used only to find entry-point signatures.
    m_fileTokens = m_tokens.size();
    // Brackets.
    m_partner.assign(m_tokens.size(), -1);
    std::vector<size_t> open;
    for (size_t i = 0; i < m_fileTokens; ++i) {
        if (is(i, "(") || is(i, "[") || is(i, "{")) {
            open.push_back(i);
        } else if (is(i, ")") || is(i, "]") || is(i, "}")) {
            if (open.empty())
                return fail(m_tokens[i].line, "'" + word(i) + "' without its opening bracket");
            m_partner[i] = int(open.back());
            m_partner[open.back()] = int(i);
            open.pop_back();
        }
    }
    if (!open.empty())
        return fail(m_tokens[open.front()].line, "'" + word(open.front()) + "' is never closed");
    // The included files' tokens follow the file's own, for the signatures of entry points
    // defined there; balanced within each file, so the file's own brackets are matched already.
    readIncludes(std::string(m_text), taFileDirOf(getFileName()), 0);
    m_partner.resize(m_tokens.size(), -1);
    // `open` is empty here, since a leftover opener returned above; closers without an opener in
    // included text are passed over instead of failing.
    for (size_t i = m_fileTokens; i < m_tokens.size(); ++i) {
        if (is(i, "(") || is(i, "[") || is(i, "{")) {
            open.push_back(i);
        } else if ((is(i, ")") || is(i, "]") || is(i, "}")) && !open.empty()) {
            m_partner[i] = int(open.back());
            m_partner[open.back()] = int(i);
            open.pop_back();
        }
    }

    // Global statements.
    size_t start = 0;
    // `start` is the first token of the current global statement; keywords are looked for only
    // there, so a word "technique" inside a declaration is not taken for a technique.
    for (size_t i = 0; i < m_fileTokens; ++i) {
        const std::string keyword = i == start ? lower(word(i)) : std::string();
        if (keyword == "technique10" || keyword == "technique11") {
            // Direct3D 10 and 11 techniques: not for this engine; their Direct3D 9 neighbours are.
            while (i < m_fileTokens && !is(i, "{"))
                ++i;
            // Jumps to the matching "}"; when no "{" follows, `i` reaches m_fileTokens and the
            // scan ends.
            i = i < m_fileTokens ? size_t(m_partner[i]) : i;
            if (is(i + 1, ";"))
                ++i;
            start = i + 1;
            continue;
        }
        if (keyword == "technique" || keyword == "technique9") {
            size_t last = i;
            if (!readTechnique(i, last))
                return false;
            i = last;
            start = i + 1;
            continue;
        }
        if (is(i, "{")) {
            // An initialiser's braces belong to the statement; any other block is a body.
            const bool initialiser = i > 0 && (is(i - 1, "=") || is(i - 1, "sampler_state") || is(i - 1, ","));
            i = size_t(m_partner[i]);
            if (!initialiser) {
                if (is(i + 1, ";"))
                    ++i;
                start = i + 1;
            }
            continue;
        }
        // Parentheses and square brackets are skipped whole, so a ";" inside them cannot end a
        // statement.
        if (m_partner[i] > int(i)) {
            i = size_t(m_partner[i]);
            continue;
        }
        // Annotations contain ";" of their own, which would otherwise split the declaration. A "<"
        // counts as an annotation only when "=", ";" or "{" follows its block, so a less-than in
        // an initialiser is left alone; `after - 1` because the loop increments.
        if (is(i, "<") && i > start) {
            const size_t after = skipAnnotations(i, nullptr);
            if (after > i + 1 && (is(after, "=") || is(after, ";") || is(after, "{"))) {
                i = after - 1;
                continue;
            }
        }
        if (is(i, ";")) {
            // The statement from `start` through this ";" goes to readGlobal, which ignores what
            // it does not model.
            if (!readGlobal(start, i))
                return false;
            start = i + 1;
        }
    }

    // Samplers read their textures: each texture parameter takes its first sampler's states, a
    // sampler that names no declared texture becomes a texture parameter of its own.
    for (auto& entry : m_samplers) {
        // Runs after every statement and technique are read, so a texture declared after the
        // sampler that names it is still found.
        SSampler& sampler = entry.second;
        SParameter* texture = nullptr;
        // No break: when several parameters match, the last one wins.
        for (SParameter& p : effect().parameters)
            if (p.name == sampler.texture && taIsTextureType(p.type))
                texture = &p;
        // A sampler with no matching texture parameter gets one under its own name, and its
        // `texture` is pointed at that name so the bind loops below find it.
        if (!texture) {
            SParameter p;
            p.name = entry.first;
            p.type = sampler.type;
            sampler.texture = entry.first;
            texture = &addParameter(p);
        }
        // States are copied only while wrapU, minFilter and magFilter are all empty, so the first
        // sampler, in map order, that sets any of them decides them and later samplers of the same
        // texture are ignored.
        if (texture->wrapU.empty() && texture->minFilter.empty() && texture->magFilter.empty()) {
            for (const auto& state : sampler.states) {
                const std::string key = lower(state.first);
                if (key == "addressu")
                    texture->wrapU = addressMode(state.second);
                else if (key == "addressv")
                    texture->wrapV = addressMode(state.second);
                else if (key == "addressw")
                    texture->wrapW = addressMode(state.second);
                else if (key == "minfilter")
                    texture->minFilter = filterMode(state.second);
                else if (key == "magfilter")
                    texture->magFilter = filterMode(state.second);
                else if (key == "mipfilter")
                    texture->mipFilter = filterMode(state.second);
            }
        }
        // A plain "texture" takes the kind of the sampler that reads it.
        if (texture->type == ETAFX_TYPE_TEXTURE2D && sampler.type != ETAFX_TYPE_TEXTURE2D)
            texture->type = sampler.type;
    }
    // The shaders' binds: every constant parameter under its own name, every sampler to its texture.
    for (STechnique& technique : effect().techniques)
        for (SPass& pass : technique.passes)
            for (SShader& shader : pass.shaders) {
                // Every shader gets every plain constant, whether or not its code uses it. Names
                // with a dot are the pass-local parameters made by addShader, which binds them
                // itself.
                for (const SParameter& p : effect().parameters)
                    if (!taIsTextureType(p.type) && p.type != ETAFX_TYPE_NONE && p.name.find('.') == std::string::npos)
                        shader.binds.emplace_back(p.name, p.name);
                // A sampler a compile line passes to a uniform parameter: the texture it reads.
                for (SParameter& bind : shader.binds) {
                    // addShader binds a sampler argument to the sampler's name; this swaps in the
                    // texture that sampler reads, now that parse has settled it.
                    const auto sampler = m_samplers.find(bind.value);
                    if (sampler != m_samplers.end())
                        bind.value = sampler->second.texture;
                }
                for (const auto& entry : m_samplers)
                    shader.binds.emplace_back(entry.first, entry.second.texture);
                // A texture no sampler reads is sampled under its own name (a Direct3D 10 texture
                // object: the translated shader samples it through a sampler named after it).
                for (const SParameter& p : effect().parameters) {
                    bool read = false;
                    for (const auto& entry : m_samplers)
                        read |= entry.second.texture == p.name;
                    if (taIsTextureType(p.type) && !read)
                        shader.binds.emplace_back(p.name, p.name);
                }
            }
    return true;
}

// `first` is the statement's first token and `last` its ";". Returning true without adding
// anything is the normal outcome for statements this reader does not model.
bool CTaEffectDefFx::readGlobal(size_t first, size_t last)
{
    size_t at = first;
    bool hidden = false;
    while (at < last && isQualifier(word(at))) {
        // Static and const values stay in the shader's code; textures, samplers and shader
        // variables are still read, since this flag is consulted only before plain constants.
        hidden |= word(at) == "static" || word(at) == "const";
        ++at;
    }
    // A declaration needs a type and a name before the ";", and the type must be an identifier
    // token.
    if (at + 1 >= last || m_tokens[at].kind != STaHlslToken::IDENTIFIER)
        return true; // not a declaration this reader needs (typedef, struct forward ...)
    const std::string type = word(at);
    const int line = m_tokens[at].line;
    ++at;
    if (m_tokens[at].kind != STaHlslToken::IDENTIFIER || is(at + 1, "("))
        return true; // a function prototype, or something else
    const std::string name = word(at++);
    // E.g. `float4 Lights[4];` is skipped entirely.
    if (is(at, "["))
        return true; // arrays are not parameters of the model
    SParameter p;
    p.name = name;
    // `float4x4 World : WORLD` records WORLD. For `: register(s0)` or `: packoffset(c0)` nothing
    // is recorded and the parenthesised operand is skipped through its partner.
    if (is(at, ":") && at + 1 < last) {
        if (!is(at + 1, "register") && !is(at + 1, "packoffset"))
            p.semantic = word(at + 1);
        at += 2;
        if (is(at, "("))
            at = size_t(m_partner[at]) + 1;
    }
    at = skipAnnotations(at, &p.annotations);
    const bool initialised = is(at, "=");

    const std::string lowType = lower(type);
    // `VertexShader vs = compile vs_2_0 VS();` is kept by name for passes that write `VertexShader
    // = (vs);`; a shader variable without a compile initialiser is dropped.
    if (lowType == "vertexshader" || lowType == "pixelshader") {
        SCompile compile;
        if (initialised && is(at + 1, "compile")) {
            if (!readCompile(at + 1, last, compile))
                return false;
            m_shaderVariables[name] = compile;
        }
        return true;
    }
    if (const int sampler = samplerType(type)) {
        SSampler s;
        s.type = sampler;
        // Only a `sampler_state { ... }` initialiser gives states; a sampler declared without one
        // still enters m_samplers with no texture and no states.
        if (initialised && is(at + 1, "sampler_state") && is(at + 2, "{")) {
            const size_t close = size_t(m_partner[at + 2]);
            for (size_t k = at + 3; k < close;) {
                size_t end = k;
                while (end < close && !is(end, ";"))
                    ++end;
                // Key [ index ] = value
                if (end > k + 2 && m_tokens[k].kind == STaHlslToken::IDENTIFIER) {
                    size_t equals = k + 1;
                    while (equals < end && !is(equals, "="))
                        ++equals;
                    std::string value;
                    for (size_t v = equals + 1; v < end; ++v)
                        if (m_tokens[v].kind == STaHlslToken::IDENTIFIER || m_tokens[v].kind == STaHlslToken::NUMBER)
                            value += (value.empty() ? "" : " ") + word(v);
                    const std::string key = word(k);
                    // Keys are stored as written and lower-cased only when parse reads them; a
                    // repeated key keeps its last value.
                    if (lower(key) == "texture")
                        s.texture = value;
                    else
                        s.states[key] = value;
                }
                k = end + 1;
            }
        }
        // A second declaration of the same name replaces the first.
        m_samplers[name] = s;
        return true;
    }
    if (const int texture = textureType(type)) {
        p.type = texture;
        // Of the file-naming annotations, the last non-empty one in order sets imageUrl;
        // ResourceType or Type of "cube", "3d" or "volume" overrides the declared kind.
        for (const SParameter& a : p.annotations) {
            const std::string key = lower(a.name);
            if ((key == "resourcename" || key == "name" || key == "file" || key == "filename" || key == "texturefile") &&
                !a.value.empty())
                p.imageUrl = a.value;
            if (key == "resourcetype" || key == "type") {
                const std::string kind = lower(a.value);
                if (kind == "cube")
                    p.type = ETAFX_TYPE_TEXTURECUBE;
                else if (kind == "3d" || kind == "volume")
                    p.type = ETAFX_TYPE_TEXTURE3D;
            }
        }
        // A file named by an annotation is the texture; a semantic names one the engine holds.
        if (!p.imageUrl.empty())
            p.semantic.clear();
        addParameter(p);
        return true;
    }
    if (hidden)
        return true;
    // Types parameterType does not hold (structs, float3x3, custom types) are dropped without
    // error.
    p.type = parameterType(type);
    if (!p.type)
        return true;
    if (!p.semantic.empty())
        p.semantic = frameworkSemantic(p.semantic);
    if (initialised)
        p.value = valueText(at + 1, last);
    (void)line;
    addParameter(p);
    return true;
}

// `last` bounds the line: the target and entry must both come before it.
bool CTaEffectDefFx::readCompile(size_t first, size_t last, SCompile& compile)
{
    // compile TARGET ENTRY ( arguments )
    if (!is(first, "compile") || first + 2 >= last)
        return fail(m_tokens[first].line, "a shader state needs 'compile TARGET ENTRY()'");
    const std::string target = word(first + 1);
    // compileTarget also sets compile.stage, which readPass checks against the state that names
    // the shader.
    compile.target = compileTarget(target, compile.stage);
    if (!compile.target)
        return fail(m_tokens[first].line, "the compile target '" + target + "' is not supported");
    compile.entry = word(first + 2);
    compile.line = m_tokens[first].line;
    if (is(first + 3, "(")) {
        const size_t close = size_t(m_partner[first + 3]);
        size_t start = first + 4;
        // Runs through the closing parenthesis so it ends the final argument. For `PS(0.5f, -1,
        // DiffSampler)` the arguments are "0.5", "-1" and "" and the names "", "" and
        // "DiffSampler"; empty parentheses give no arguments.
        for (size_t k = first + 4; k <= close; ++k) {
            // Nested brackets such as `float3(1, 2, 3)` are skipped, so their commas do not split
            // the argument; valueText flattens it to "1 2 3".
            if (m_partner[k] > int(k)) {
                k = size_t(m_partner[k]);
                continue;
            }
            if (is(k, ",") || k == close) {
                if (k > start) {
                    compile.arguments.push_back(valueText(start, k));
                    // A name is kept only for an argument of one identifier token, which is how
                    // addShader recognises a sampler passed by name.
                    compile.names.push_back(k == start + 1 && m_tokens[start].kind == STaHlslToken::IDENTIFIER ? word(start)
                                                                                                             : std::string());
                }
                start = k + 1;
            }
        }
    }
    return true;
}

// On success `last` is the technique's closing "}" or the ";" after it, from which parse resumes.
bool CTaEffectDefFx::readTechnique(size_t first, size_t& last)
{
    STechnique technique;
    size_t at = first + 1;
    // The name is optional; an unnamed technique is named after its position only once its passes
    // are read.
    if (m_tokens.size() > at && m_tokens[at].kind == STaHlslToken::IDENTIFIER)
        technique.name = word(at++);
    at = skipAnnotations(at, &technique.annotations);
    if (!is(at, "{"))
        return fail(m_tokens[first].line, "technique '" + technique.name + "' has no body");
    const size_t close = size_t(m_partner[at]);
    for (size_t k = at + 1; k < close;) {
        // Only passes may appear in a technique body; any other token there fails the whole parse.
        if (lower(word(k)) != "pass")
            return fail(m_tokens[k].line, "'" + word(k) + "' where a pass was expected in technique '" + technique.name + "'");
        size_t body = k + 1;
        while (body < close && !is(body, "{"))
            ++body;
        if (body >= close)
            return fail(m_tokens[k].line, "a pass of technique '" + technique.name + "' has no body");
        if (!readPass(k, size_t(m_partner[body]), technique))
            return false;
        k = size_t(m_partner[body]) + 1;
        if (is(k, ";"))
            ++k;
    }
    if (technique.name.empty())
        technique.name = "technique" + std::to_string(effect().techniques.size());
    effect().techniques.push_back(technique);
    last = close;
    if (is(last + 1, ";"))
        ++last;
    return true;
}

// `close` is the pass body's "}"; the body's "{" is taken to be the token after the name and
// annotations.
bool CTaEffectDefFx::readPass(size_t first, size_t close, STechnique& technique)
{
    SPass pass;
    size_t at = first + 1;
    if (m_tokens[at].kind == STaHlslToken::IDENTIFIER)
        pass.name = word(at++);
    at = skipAnnotations(at, &pass.annotations);
    if (pass.name.empty())
        pass.name = "pass" + std::to_string(technique.passes.size());
    // The technique is not yet in the effect, so its fallback name is computed as readTechnique
    // will compute it once the passes are read.
    const std::string techniqueName = technique.name.empty() ? "technique" + std::to_string(effect().techniques.size())
                                                              : technique.name;
    for (size_t k = at + 1; k < close;) {
        size_t end = k;
        // Brackets are skipped while looking for the ";", so parentheses or indexes cannot end a
        // state early.
        while (end < close && !is(end, ";")) {
            if (m_partner[end] > int(end))
                end = size_t(m_partner[end]);
            ++end;
        }
        // Key [ [index] ] = value ;
        if (m_tokens[k].kind != STaHlslToken::IDENTIFIER)
            return fail(m_tokens[k].line, "'" + word(k) + "' where a render state was expected in pass '" + pass.name + "'");
        const std::string key = word(k);
        const std::string lowKey = lower(key);
        int index = 0;
        size_t equals = k + 1;
        // `Texture[0] = <tex>;` reads index 0 from the token after "[", then moves past the "]" to
        // find "=".
        if (is(equals, "[")) {
            index = atoi(word(equals + 1).c_str());
            equals = size_t(m_partner[equals]) + 1;
        }
        if (!is(equals, "="))
            return fail(m_tokens[k].line, "the render state '" + key + "' has no value");
        if (lowKey == "vertexshader" || lowKey == "pixelshader") {
            SCompile compile;
            size_t v = equals + 1;
            // Leading parentheses are skipped, so `VertexShader = (vs);` and `VertexShader =
            // compile ...` are read alike.
            while (v < end && is(v, "("))
                ++v;
            if (is(v, "compile")) {
                if (!readCompile(v, end, compile))
                    return false;
            } else if (is(v, "asm")) {
                return fail(m_tokens[v].line, "assembly shaders are not supported (pass '" + pass.name + "')");
            } else if (lower(word(v)) == "null" || v >= end) {
                k = end + 1;
                continue;
            } else {
                // A named shader may be written `<vs>` or plain `vs`, and must be declared by an
                // earlier global statement.
                const std::string name = is(v, "<") ? word(v + 1) : word(v);
                const auto found = m_shaderVariables.find(name);
                if (found == m_shaderVariables.end())
                    return fail(m_tokens[v].line, "the shader '" + name + "' is not declared");
                compile = found->second;
            }
            const int expected = lowKey == "vertexshader" ? ETASTAGE_VERTEX : ETASTAGE_PIXEL;
            // E.g. `PixelShader = compile vs_2_0 VS();` fails here.
            if (compile.stage != expected)
                return fail(m_tokens[k].line, key + " compiled for the wrong stage in pass '" + pass.name + "'");
            if (!addShader(compile, techniqueName, pass.name, pass))
                return false;
        } else {
            std::string value;
            for (size_t v = equals + 1; v < end; ++v)
                if (!is(v, "<") && !is(v, ">") && !is(v, "(") && !is(v, ")"))
                    value += (value.empty() ? "" : " ") + word(v);
            // Up to four lookups, so chained defines resolve while a define naming itself stops
            // after four rounds; count() is checked first so operator[] never inserts.
            for (int expansion = 0; expansion < 4 && m_macros.count(value); ++expansion)
                value = m_macros[value];
            SState state;
            state.index = index;
            if (lowKey == "alphablendenable") {
                state.name = "blend_enable";
                // Anything other than true (in any case) or 1 disables blending.
                state.value = lower(value) == "true" || value == "1" ? "TRUE" : "FALSE";
            } else if (lowKey == "srcblend" || lowKey == "destblend") {
                const char* factor = blendFactor(value);
                if (!factor)
                    return fail(m_tokens[k].line, "the blend factor '" + value + "' is not known");
                state.name = lowKey == "srcblend" ? "blend_func src" : "blend_func dest";
                state.value = factor;
            } else if (lowKey == "texture") {
                state.name = "texture2D";
                state.parameter = value;
                // Only textures already declared above this technique are seen; those parse
                // creates for samplers afterwards keep texture2D.
                for (const SParameter& p : effect().parameters)
                    if (p.name == value && p.type == ETAFX_TYPE_TEXTURECUBE)
                        state.name = "textureCUBE";
                    else if (p.name == value && p.type == ETAFX_TYPE_TEXTURE3D)
                        state.name = "texture3D";
            } else {
                // Other render states go through with the key as written and the value's words
                // joined by spaces.
                state.name = key;
                state.value = value;
            }
            pass.states.push_back(state);
        }
        k = end + 1;
    }
    technique.passes.push_back(pass);
    return true;
}

// A pass's shader from its compile line; the values the line passes to the entry point's uniform
// parameters become parameters of their own, bound to those parameters in this pass only.
bool CTaEffectDefFx::addShader(const SCompile& compile, const std::string& techniqueName, const std::string& passName,
                               SPass& pass)
{
    // Without arguments on its compile line the shader gets no binds here; parse adds the
    // effect-wide ones later.
    SShader shader;
    shader.stage = compile.stage;
    shader.target = compile.target;
    shader.entryPoint = compile.entry;
    shader.file = baseName(getFileName());
    if (!compile.arguments.empty()) {
        // The entry point's definition: TYPE ENTRY ( parameters ) at global scope.
        std::vector<std::pair<std::string, std::string>> uniforms, unmarked; // type, name
        bool found = false;
        // The definition is searched in every token, included files' too. It must be preceded by
        // an identifier (its return type) and followed after ")" by "{" or ":", so calls and
        // prototypes are passed over; the first such match is used.
        for (size_t i = 1; i + 1 < m_tokens.size() && !found; ++i) {
            if (word(i) != compile.entry || !is(i + 1, "(") || m_tokens[i - 1].kind != STaHlslToken::IDENTIFIER)
                continue;
            const size_t close = size_t(m_partner[i + 1]);
            if (!(is(close + 1, "{") || is(close + 1, ":")))
                continue;
            found = true;
            size_t start = i + 2;
            for (size_t k = i + 2; k <= close; ++k) {
                if (m_partner[k] > int(k) && k != close) {
                    k = size_t(m_partner[k]);
                    continue;
                }
                if (!(is(k, ",") || k == close) || k <= start)
                    continue;
                bool uniform = false, output = false, semantic = false;
                std::string type, name;
                // Reading a parameter stops at ":" or "="; the first remaining identifier is the
                // type and the last is the name. For `PS(float2 uv : TEXCOORD0, uniform float
                // amount)` only (float, amount) is uniform, and uv has a semantic.
                for (size_t t = start; t < k; ++t) {
                    const std::string w = word(t);
                    if (w == "uniform")
                        uniform = true;
                    else if (w == "out" || w == "inout")
                        output = true;
                    else if (is(t, ":") || is(t, "="))
                        semantic |= is(t, ":"), t = k;
                    else if (m_tokens[t].kind == STaHlslToken::IDENTIFIER && w != "in" && w != "const")
                        (type.empty() ? type : name) = w;
                }
                if (uniform)
                    uniforms.emplace_back(type, name);
                else if (!output && !semantic)
                    unmarked.emplace_back(type, name);
                start = k + 1;
            }
        }
        // When no parameter says "uniform", parameters that are neither outputs nor carry a
        // semantic stand in. Arguments go to these in order, and extra parameters are allowed.
        const auto& parameters = uniforms.empty() ? unmarked : uniforms;
        if (!found || parameters.size() < compile.arguments.size())
            return fail(compile.line, "the compile line of pass '" + passName + "' passes " + std::to_string(compile.arguments.size()) +
                               " values to '" + compile.entry + "', which takes " + std::to_string(parameters.size()) +
                               " uniform parameters");
        for (size_t a = 0; a < compile.arguments.size(); ++a) {
            SParameter p;
            // E.g. technique Main, pass p0, pixel stage, parameter amount gives
            // "Main.p0.ps.amount"; the dots keep parse from binding it to every shader.
            p.name = techniqueName + "." + passName + "." + (compile.stage == ETASTAGE_VERTEX ? "vs." : "ps.") +
                     parameters[a].second;
            if (samplerType(parameters[a].first)) {
                // A sampler passed by name: bound to the texture that sampler reads.
                if (compile.names[a].empty())
                    return fail(compile.line, "the compile line of pass '" + passName + "' passes no sampler name for '" +
                                                  parameters[a].second + "'");
                // One declared where this reader does not look (through a macro) reads a
                // texture parameter of its own name.
                if (!m_samplers.count(compile.names[a]))
                    m_samplers[compile.names[a]].type = samplerType(parameters[a].first);
                // Bound to the sampler's name for now; parse replaces it with the sampler's
                // texture.
                shader.binds.emplace_back(parameters[a].second, compile.names[a]);
                continue;
            }
            p.type = parameterType(parameters[a].first);
            if (!p.type)
                return fail(compile.line, "the uniform parameter '" + parameters[a].second + "' of '" + compile.entry +
                                   "' has a type the effect cannot set");
            // The argument as valueText read it becomes this parameter's value, bound only in this
            // shader.
            p.value = compile.arguments[a];
            addParameter(p);
            shader.binds.emplace_back(parameters[a].second, p.name);
        }
    }
    pass.shaders.push_back(shader);
    return true;
}

// The files `text` includes ("#include "name""), looked for beside the including file; each read
// once, at most 8 deep.
void CTaEffectDefFx::readIncludes(const std::string& text, const std::string& directory, int depth)
{
    // Recursion stops once the depth passes 8; already-read paths are skipped anyway, so a file
    // that includes itself is read once.
    if (depth > 8)
        return;
    const std::vector<STaHlslToken> tokens = taHlslTokens(text);
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        // Matches a directive's first token whose next token begins "include" and whose third
        // token is a string; the name is unquoted and joined to the including file's directory.
        if (tokens[i].directive != int(i) || text.compare(tokens[i + 1].begin, 7, "include") != 0 ||
            tokens[i + 2].kind != STaHlslToken::STRING)
            continue;
        const std::string quoted = text.substr(tokens[i + 2].begin, tokens[i + 2].end - tokens[i + 2].begin);
        const std::string path = directory + quoted.substr(1, quoted.size() >= 2 ? quoted.size() - 2 : 0);
        if (std::find(m_included.begin(), m_included.end(), path) != m_included.end())
            continue;
        m_included.push_back(path);
        STaFileBlock block = taReadWholeFile(path.c_str());
        if (!block.data)
            continue; // the translator says what is missing
        const std::string included(block.data.get(), block.size);
        // The included text is appended after a newline, so offsets shift by the old length plus
        // one and each token's begin and end index m_text.
        const size_t offset = m_text.size() + 1;
        m_text += "\n" + included;
        // Directive tokens are dropped as in parse; included tokens follow the includer's, and
        // nested includes come after them.
        for (STaHlslToken token : taHlslTokens(included))
            if (token.directive < 0) {
                token.begin += offset;
                token.end += offset;
                m_tokens.push_back(token);
            }
        readIncludes(included, taFileDirOf(path.c_str()), depth + 1);
    }
}

// Accepts only .fx files that can be read, carry no "[TARV_BEGIN]" marker, and hold an identifier
// outside preprocessor lines starting with "technique" in any case, so technique10 and Technique
// count too.
bool CTaEffectDefLoaderFx::canLoad(const char* fileName) const
{
    if (!taFileHasExtension(fileName, {"fx"}))
        return false;
    STaFileBlock block = taReadWholeFile(fileName);
    if (!block.data)
        return false;
    const std::string text(block.data.get(), block.size);
    if (text.find("[TARV_BEGIN]") != std::string::npos)
        return false;
    for (const STaHlslToken& token : taHlslTokens(text))
        if (token.directive < 0 && token.kind == STaHlslToken::IDENTIFIER &&
            strncasecmp(text.c_str() + token.begin, "technique", 9) == 0)
            return true;
    return false;
}

// A definition is allocated with new and returned whether or not reading succeeded; success shows
// only through errorText. A null file name is read as an empty one; the file-system and macro
// arguments are not used.
ITaEffectDef* CTaEffectDefLoaderFx::load(irr::io::IFileSystem*, const char* fileName, const STaFxMacro*, bool isOpenGL,
                                         const char** errorText)
{
    CTaEffectDefFx* definition = new CTaEffectDefFx(fileName ? fileName : "", isOpenGL);
    static const char* const kCannotOpen = "Cannot open file";
    STaFileBlock block = taReadWholeFile(fileName ? fileName : "");
    if (!block.data) {
        if (errorText)
            *errorText = kCannotOpen;
        return definition;
    }
    const bool ok = definition->parse(std::string(block.data.get(), block.size));
    // After a parse, errorText is null on success or the first error that fail recorded.
    if (errorText)
        *errorText = ok ? nullptr : definition->error();
    return definition;
}
