// The HLSL lexer and the pre-pass: edits on byte ranges of the source, found on its tokens, applied
// from the back so that earlier ranges stay valid. Removed text is blanked (new lines and line
// continuations kept); rewritten text stays on its line.
#include "driver/TaHlslSource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace {

// Splits HLSL text into tokens, each with its byte range, line, kind, the "#" token of the
// directive it sits in and whether it lies in a #define body, and then rewrites the source through
// one pre-pass object built on those tokens. The object first pairs brackets and records brace
// depths, then runs passes that blank effect-framework declarations and annotations and rewrite
// flat initialisers, array casts, matrix swizzles, sampler types and written globals. Each pass
// reads only the tokens and adds edits; m_removed lets later passes skip blanked tokens, and
// apply() splices all edits in at the end. The global scan also records function bodies, which the
// call-graph scan and the intrinsic check both use. taPrepareHlsl strips a UTF-8 byte order mark
// and runs the passes, optionally with a set of reachable functions that taHlslReachableFunctions
// computes from several texts.
bool identStart(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Lower-cases a copy byte by byte, so keyword checks such as "Technique" against "technique"
// ignore case.
std::string lower(std::string text)
{
    for (char& c : text)
        c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Replaces the bytes [begin, end) of the unedited text with text; begin equal to end makes a pure
// insertion.
struct SEdit {
    size_t begin, end;
    std::string text;
};

// Holds the text and file name by reference, so both must outlive the object; every offset in its
// tokens and edits refers to that unedited text.
class CTaHlslPrepass
{
public:
    CTaHlslPrepass(const std::string& text, const std::string& fileName)
        : m_text(text), m_fileName(fileName), m_tokens(taHlslTokens(text)), m_removed(m_tokens.size(), false)
    {
    }

    // The order matters: matchBraces fills m_depth and m_partner, which every later pass reads;
    // the blanking passes run first so the rewrites can skip removed tokens;
    // rewriteWritableGlobals fills m_functions before checkIntrinsics looks up the enclosing
    // function. On an intrinsic error the result is empty and error holds the message.
    std::string run(std::string& error)
    {
        matchBraces();
        removeFrameworkBlocks();
        removeAnnotations();
        rewriteFlatInitialisers();
        rewriteArrayCasts();
        rewriteMatrixSwizzles();
        rewriteSamplerStates();
        rewriteWritableGlobals();
        if (!checkIntrinsics(error))
            return std::string();
        return apply();
    }

private:
    const std::string& m_text;
    const std::string& m_fileName;
    std::vector<STaHlslToken> m_tokens;
    // One flag per token, set only by blank(); later passes test it so they do not rewrite text
    // that is already blanked.
    std::vector<bool> m_removed;
    // Worked example for "void f() { x; }": "{" gets 0 (before its increment), "x" gets 1, and "}"
    // gets 0 (after its decrement), so both braces of a global body read as depth 0.
    std::vector<int> m_depth;   // brace depth of code tokens before the token (-1 for directive tokens)
    std::vector<int> m_partner; // the matching bracket of (, [, { and back, or -1
    // Filled in any order by the passes; apply() sorts them.
    std::vector<SEdit> m_edits;
    struct SFunction {
        std::string name;
        size_t open, close; // its body's braces
    };
    std::vector<SFunction> m_functions; // found by the global scan (rewriteWritableGlobals)
    // Set by calls(), which makes rewriteWritableGlobals stop once the functions are found,
    // without adding edits.
    bool m_keepGlobals = false;         // scan only

public:
    // The functions each function calls (by name), for the reachability of a set of texts.
    void calls(std::map<std::string, std::set<std::string>>& graph)
    {
        // The bracket pairs and depths must exist before the global scan can find function bodies.
        matchBraces();
        m_keepGlobals = true;
        rewriteWritableGlobals();
        // Counts an identifier directly followed by "(" as a call, unless it follows "." (a member
        // call). Constructors such as "float3(" and keywords such as "if (" are recorded as well;
        // they only add names that have no entries of their own.
        for (const SFunction& function : m_functions)
            for (size_t i = function.open + 1; i < function.close; ++i)
                if (isIdentifier(i) && is(i + 1, "(") && !(i > 0 && is(i - 1, ".")))
                    graph[function.name].insert(word(i));
    }
    // Optional: when null, every unsupported intrinsic outside a user function of the same name is
    // an error.
    const std::set<std::string>* m_reachable = nullptr;

private:

    // Gives an empty string past the last token, so lookahead near the end compares as no match.
    std::string word(size_t i) const
    {
        return i < m_tokens.size() ? m_text.substr(m_tokens[i].begin, m_tokens[i].end - m_tokens[i].begin) : std::string();
    }
    // The whole token must equal text, so "<" does not match a "<<=" token.
    bool is(size_t i, const char* text) const
    {
        if (i >= m_tokens.size())
            return false;
        const size_t length = strlen(text);
        return m_tokens[i].end - m_tokens[i].begin == length && m_text.compare(m_tokens[i].begin, length, text) == 0;
    }
    bool isIdentifier(size_t i) const { return i < m_tokens.size() && m_tokens[i].kind == STaHlslToken::IDENTIFIER; }
    // Tokens of the same stream: code with code, the body of one #define with itself.
    bool sameStream(size_t a, size_t b) const { return m_tokens[a].directive == m_tokens[b].directive; }
    // A token where a declaration may sit: code at global scope, or the body of a #define.
    bool declarationLevel(size_t i) const
    {
        // Tokens of directives other than #define bodies, such as #if lines, are never a
        // declaration level.
        return m_tokens[i].directive < 0 ? m_depth[i] == 0 : m_tokens[i].defineBody;
    }

    // Brackets matched per stream (code; each directive on its own).
    void matchBraces()
    {
        m_depth.assign(m_tokens.size(), -1);
        m_partner.assign(m_tokens.size(), -1);
        std::map<int, std::vector<size_t>> open; // stream -> open brackets
        int depth = 0;
        for (size_t i = 0; i < m_tokens.size(); ++i) {
            const int stream = m_tokens[i].directive;
            if (stream < 0)
                m_depth[i] = depth;
            if (m_tokens[i].kind != STaHlslToken::PUNCT)
                continue;
            const char c = m_text[m_tokens[i].begin];
            // Only one-byte punctuation counts, so operators such as "<=" or "->" never enter the
            // stacks.
            if (m_tokens[i].end - m_tokens[i].begin != 1)
                continue;
            if (c == '(' || c == '[' || c == '{') {
                open[stream].push_back(i);
                if (c == '{' && stream < 0)
                    ++depth;
            } else if (c == ')' || c == ']' || c == '}') {
                std::vector<size_t>& stack = open[stream];
                const char want = c == ')' ? '(' : c == ']' ? '[' : '{';
                // Unbalanced text is left to the front end to report.
                if (!stack.empty() && m_text[m_tokens[stack.back()].begin] == want) {
                    m_partner[i] = int(stack.back());
                    m_partner[stack.back()] = int(i);
                    stack.pop_back();
                }
                // The depth > 0 guard keeps a stray "}" from making the depth negative.
                if (c == '}' && stream < 0 && depth > 0) {
                    --depth;
                    m_depth[i] = depth;
                }
            }
        }
    }

    // Writes a space for every byte except line breaks and a backslash directly before a line
    // break, so the text keeps its length and line count and a blanked #define line still
    // continues. For example "a \\\n b" becomes "  \\\n  ".
    void blank(size_t first, size_t last) // tokens first..last inclusive
    {
        const size_t begin = m_tokens[first].begin, end = m_tokens[last].end;
        std::string text;
        for (size_t at = begin; at < end; ++at) {
            const char c = m_text[at];
            if (c == '\n' || c == '\r' || (c == '\\' && at + 1 < end && (m_text[at + 1] == '\n' || m_text[at + 1] == '\r')))
                text += c;
            else
                text += ' ';
        }
        m_edits.push_back({begin, end, text});
        for (size_t i = first; i <= last; ++i)
            m_removed[i] = true;
    }

    // The end of an annotation starting at `open` ("<"): the index of its ">", or 0 when the
    // tokens there are not an annotation (a comparison, a template argument list).
    size_t annotationEnd(size_t open) const
    {
        // A ";" between the brackets marks entries of an annotation; an empty "<>" also counts. "x
        // < y && z > w" has no ";", so it gives 0 and is read as a comparison.
        bool statement = false;
        for (size_t i = open + 1; i < m_tokens.size() && sameStream(i, open); ++i) {
            if (is(i, ">"))
                return statement || i == open + 1 ? i : 0;
            if (is(i, ";"))
                statement = true;
            else if (is(i, "<"))
                return 0; // values may be braced lists, but annotations do not nest
        }
        return 0;
    }

    // The ";" that ends a declaration starting at `first`, skipping annotations and brackets.
    size_t declarationEnd(size_t first) const
    {
        for (size_t i = first; i < m_tokens.size() && sameStream(i, first); ++i) {
            if (is(i, ";"))
                return i;
            if (is(i, "<")) {
                if (const size_t end = annotationEnd(i))
                    i = end;
            } else if (m_partner[i] > int(i)) {
                i = size_t(m_partner[i]);
            }
        }
        return 0;
    }

    // True at the start of the text or of a stream, at the first token of a #define body, and
    // after ";", "}" or "{".
    bool statementStart(size_t i) const
    {
        if (i == 0 || !sameStream(i, i - 1))
            return true;
        if (m_tokens[i].defineBody && !m_tokens[i - 1].defineBody)
            return true;
        return is(i - 1, ";") || is(i - 1, "}") || is(i - 1, "{");
    }

    // Technique blocks, sampler_state initialisers, texture, string and shader variables.
    void removeFrameworkBlocks()
    {
        for (size_t i = 0; i < m_tokens.size(); ++i) {
            if (m_removed[i] || !isIdentifier(i))
                continue;
            const std::string name = word(i);
            const std::string low = lower(name);
            // "s = sampler_state { ... }" is blanked from "=" through "}", which leaves a
            // declaration without an initialiser; an unmatched "{" leaves the text as it is.
            if (name == "sampler_state" && i > 0 && is(i - 1, "=") && sameStream(i, i - 1)) {
                size_t brace = i + 1;
                if (is(brace, "{") && m_partner[brace] > int(brace)) {
                    blank(i - 1, size_t(m_partner[brace]));
                }
                continue;
            }
            if (!declarationLevel(i))
                continue;
            // Accepts "technique", "technique9", "technique10" and "technique11" in any case;
            // "techniques" and other longer words do not match.
            if (low.compare(0, 9, "technique") == 0 &&
                (low.size() == 9 || low == "technique9" || low == "technique10" || low == "technique11")) {
                size_t brace = i + 1;
                // Walks over the technique's name and any annotation to its "{"; reaching ";" or
                // the stream's end first leaves nothing blanked.
                while (brace < m_tokens.size() && sameStream(brace, i) && !is(brace, "{") && !is(brace, ";")) {
                    if (is(brace, "<"))
                        if (const size_t end = annotationEnd(brace))
                            brace = end;
                    ++brace;
                }
                if (brace < m_tokens.size() && is(brace, "{") && m_partner[brace] > int(brace)) {
                    size_t last = size_t(m_partner[brace]);
                    // A ";" right after the block is blanked with it.
                    if (is(last + 1, ";") && sameStream(last + 1, i))
                        ++last;
                    blank(i, last);
                }
                continue;
            }
            // The type must start a statement or directly follow uniform, shared or extern, so a
            // use in an expression is not taken for a declaration.
            if (!statementStart(i) && !(i > 0 && (is(i - 1, "uniform") || is(i - 1, "shared") || is(i - 1, "extern"))))
                continue;
            const bool texture = taHlslIsEffectTextureType(name);
            const bool other = low == "string" || low == "vertexshader" || low == "pixelshader";
            // A name must follow the type, so "texture2D(...)" or a bare type is not removed.
            if ((texture || other) && isIdentifier(i + 1) && sameStream(i, i + 1)) {
                const size_t end = declarationEnd(i);
                if (!end)
                    continue;
                size_t first = i;
                // Walks back over storage qualifiers, so "uniform texture t;" is blanked whole,
                // not only from "texture".
                while (first > 0 && sameStream(first - 1, i) && !m_removed[first - 1] &&
                       (is(first - 1, "uniform") || is(first - 1, "shared") || is(first - 1, "extern") ||
                        is(first - 1, "static")))
                    --first;
                blank(first, end);
                i = end;
            }
        }
    }

    // Annotations after declarations: "name : SEMANTIC <string UIName = "...";> = value;".
    void removeAnnotations()
    {
        for (size_t i = 1; i < m_tokens.size(); ++i) {
            if (m_removed[i] || !is(i, "<") || !declarationLevel(i))
                continue;
            if (!(isIdentifier(i - 1) || is(i - 1, "]") || is(i - 1, ")")))
                continue;
            const size_t end = annotationEnd(i);
            if (!end)
                continue;
            const size_t next = end + 1;
            if (next < m_tokens.size() && sameStream(next, i) &&
                !(is(next, "=") || is(next, ";") || is(next, "{") || is(next, ":") || is(next, ",")))
                continue;
            blank(i, end);
            i = end;
        }
    }

    // The element count of an HLSL vector or matrix type name ("float2" 2, "half4x4" 16), or 0.
    static int componentsOf(const std::string& type)
    {
        static const char* const scalars[] = {"float", "half", "double", "int", "uint", "bool", "dword", "min16float",
                                               "min10float", "min16int", "min16uint"};
        for (const char* scalar : scalars) {
            const size_t length = strlen(scalar);
            if (type.compare(0, length, scalar) != 0)
                continue;
            const std::string rest = type.substr(length);
            if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4')
                return rest[0] - '0';
            if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4')
                return (rest[0] - '0') * (rest[2] - '0');
        }
        return 0;
    }

    // "float2 taps[2] = { -0.5, 0.5, 0.5, -0.5 };" -> "{ float2(-0.5, 0.5), float2(0.5, -0.5) }".
    void rewriteFlatInitialisers()
    {
        for (size_t i = 0; i + 6 < m_tokens.size(); ++i) {
            // Needs the shape "type name [": the type decides the group size and must have at
            // least 2 components.
            if (m_removed[i] || !isIdentifier(i) || !isIdentifier(i + 1) || !is(i + 2, "["))
                continue;
            const int components = componentsOf(word(i));
            if (components < 2)
                continue;
            // An unmatched "[" has partner -1, which max turns into 0, and the close <= i + 2 test
            // then rejects it.
            const size_t close = size_t(std::max(m_partner[i + 2], 0));
            if (close <= i + 2 || !is(close + 1, "=") || !is(close + 2, "{") || m_partner[close + 2] <= int(close + 2))
                continue;
            long declared = -1;
            // "[N]" with a number literal is parsed by strtol with base 0, so hexadecimal sizes
            // also work; "[]" leaves declared at -1, and any other size such as "[COUNT]" skips
            // the declaration.
            if (close == i + 4 && m_tokens[i + 3].kind == STaHlslToken::NUMBER)
                declared = strtol(word(i + 3).c_str(), nullptr, 0);
            else if (close != i + 3)
                continue;
            const size_t open = close + 2, end = size_t(m_partner[open]);
            // The items: split at top-level commas; a nested brace means the list is already grouped.
            std::vector<std::pair<size_t, size_t>> items; // first, last token
            size_t first = open + 1;
            bool nested = false;
            // Commas inside a call or index of an item are skipped with their group, so "sin(a),
            // b" stays two items.
            for (size_t k = open + 1; k <= end; ++k) {
                if (is(k, "{")) {
                    nested = true;
                    break;
                }
                if (m_partner[k] > int(k) && !is(k, "{")) {
                    k = size_t(m_partner[k]);
                    continue;
                }
                // The closing "}" ends the last item; the k > first test drops an empty item after
                // a trailing comma.
                if (is(k, ",") || k == end) {
                    if (k > first)
                        items.emplace_back(first, k - 1);
                    first = k + 1;
                }
            }
            // For the comment's example: components 2, four items, declared 2, so 2 * 2 = 4
            // passes, and the groups start at items 0 and 2.
            if (nested || items.empty() || items.size() % size_t(components) != 0)
                continue;
            if (declared >= 0 && size_t(declared) * size_t(components) != items.size())
                continue;
            // Only signs and number literals count, so "name[]" with a variable or call in its
            // list is left alone.
            bool numbers = true; // "name[]": only when every item is a plain number
            for (const auto& item : items)
                for (size_t k = item.first; k <= item.second; ++k)
                    numbers &= m_tokens[k].kind == STaHlslToken::NUMBER || is(k, "-") || is(k, "+");
            if (declared < 0 && !numbers)
                continue;
            const std::string type = word(i);
            // Each group gets a zero-width insertion of "type(" before its first item and of ")"
            // after its last, so the commas between groups stay where they are.
            for (size_t g = 0; g < items.size(); g += size_t(components)) {
                m_edits.push_back({m_tokens[items[g].first].begin, m_tokens[items[g].first].begin, type + "("});
                const size_t last = items[g + size_t(components) - 1].second;
                m_edits.push_back({m_tokens[last].end, m_tokens[last].end, ")"});
            }
            i = end;
        }
    }

    // The matrix elements of a multi-element swizzle ("M._m30_m31_m32", "M._41_42_43"), or empty.
    static std::vector<std::string> matrixSwizzle(const std::string& member)
    {
        std::vector<std::string> elements;
        size_t at = 0;
        while (at < member.size()) {
            const bool zeroBased = member.compare(at, 2, "_m") == 0;
            const size_t length = zeroBased ? 4 : 3;
            const char low = zeroBased ? '0' : '1', high = zeroBased ? '3' : '4';
            if (at + length > member.size() || member[at] != '_' || member[at + length - 2] < low ||
                member[at + length - 2] > high || member[at + length - 1] < low || member[at + length - 1] > high)
                return {};
            elements.push_back(member.substr(at, length));
            at += length;
        }
        return elements.size() >= 2 && elements.size() <= 4 ? elements : std::vector<std::string>();
    }

    // "M._m30_m31_m32" -> "float3(M._m30, M._m31, M._m32)": the front end crashes on such a swizzle
    // under an operator ("-M._m30_m31_m32"), and reads its elements one by one well.
    void rewriteMatrixSwizzles()
    {
        for (size_t i = 2; i < m_tokens.size(); ++i) {
            // Tokens on directive lines, #define bodies included, are not rewritten.
            if (m_removed[i] || !isIdentifier(i) || !is(i - 1, ".") || m_tokens[i].directive >= 0)
                continue;
            const std::vector<std::string> elements = matrixSwizzle(word(i));
            if (elements.empty())
                continue;
            // The base: a name, with members and indices, on the same line.
            size_t first = i - 2;
            while (true) {
                if (is(first, "]") && m_partner[first] >= 1)
                    first = size_t(m_partner[first]) - 1;
                if (!isIdentifier(first))
                    break;
                if (first >= 2 && is(first - 1, ".") && (isIdentifier(first - 2) || is(first - 2, "]")))
                    first -= 2;
                else
                    break;
            }
            // The base must be on the swizzle's line, so the one-line replacement keeps the line
            // count.
            if (!isIdentifier(first) || m_tokens[first].line != m_tokens[i].line)
                continue;
            std::string base;
            // Joins the base's token texts without the spaces between them, so "M . _m30_m31"
            // becomes "float2(M._m30, M._m31)".
            for (size_t k = first; k + 1 < i; ++k)
                base += word(k);
            // The constructor is always float with the element count, whatever the matrix's type.
            std::string text = "float" + std::to_string(elements.size()) + "(";
            for (size_t e = 0; e < elements.size(); ++e)
                text += (e ? ", " : "") + base + "." + elements[e];
            m_edits.push_back({m_tokens[first].begin, m_tokens[i].end, text + ")"});
        }
    }

    // "(float[4])v" reads the vector's components by index, which "(float4)v" gives as well.
    void rewriteArrayCasts()
    {
        for (size_t i = 0; i + 5 < m_tokens.size(); ++i) {
            // Needs "( type [ N ] )" on one line with a number token for N.
            if (m_removed[i] || !is(i, "(") || !isIdentifier(i + 1) || !is(i + 2, "[") ||
                m_tokens[i + 3].kind != STaHlslToken::NUMBER || !is(i + 4, "]") || !is(i + 5, ")") ||
                m_tokens[i + 1].line != m_tokens[i + 5].line)
                continue;
            const std::string type = word(i + 1);
            const std::string count = word(i + 3);
            // Only float, half, int, uint and bool with a one-digit size from 1 to 4 are taken.
            if ((type != "float" && type != "half" && type != "int" && type != "uint" && type != "bool") ||
                count.size() != 1 || count[0] < '1' || count[0] > '4')
                continue;
            // As an array's initialiser ("float a[4] = (float[4])v;"): the components in braces.
            const size_t expression = i + 6, last = primaryEnd(expression);
            // For "float a[4] = (float[4])v;" the cast and operand become "{ (v)[0], (v)[1],
            // (v)[2], (v)[3] }"; the operand must end on its first line and be followed by ";" or
            // ",".
            if (i >= 2 && is(i - 1, "=") && is(i - 2, "]") && last && (is(last + 1, ";") || is(last + 1, ",")) &&
                m_tokens[last].line == m_tokens[expression].line) {
                std::string operand; // its tokens, so that it stays on its line
                for (size_t k = expression; k <= last; ++k)
                    operand += word(k);
                std::string list = "{";
                for (int k = 0; k < count[0] - '0'; ++k)
                    list += std::string(k ? ", " : " ") + "(" + operand + ")[" + std::to_string(k) + "]";
                m_edits.push_back({m_tokens[i].begin, m_tokens[last].end, list + " }"});
                i = last;
                continue;
            }
            // Otherwise only "float[4]" becomes "float4", from the type token to the start of ")",
            // so "(float[4])v" reads "(float4)v".
            m_edits.push_back({m_tokens[i + 1].begin, m_tokens[i + 5].begin, type + count});
            i += 5;
        }
    }

    // The last token of the primary expression starting at `first` (a name with its members,
    // indices and call arguments, or a parenthesised expression), or 0.
    size_t primaryEnd(size_t first) const
    {
        size_t at = first;
        if (is(at, "(")) {
            if (m_partner[at] <= int(at))
                return 0;
            at = size_t(m_partner[at]);
        } else if (!isIdentifier(at)) {
            return 0;
        }
        while (at + 1 < m_tokens.size()) {
            if ((is(at + 1, "(") || is(at + 1, "[")) && m_partner[at + 1] > int(at + 1))
                at = size_t(m_partner[at + 1]);
            else if (is(at + 1, ".") && isIdentifier(at + 2))
                at += 2;
            else
                break;
        }
        return at;
    }

    // A SamplerState read by tex2D (and its kin) is a sampler of that kind.
    void rewriteSamplerStates()
    {
        // Records "SamplerState name" and "sampler name" declarations at a declaration level; a
        // later declaration of the same name replaces the earlier entry.
        std::map<std::string, size_t> declared; // name -> type token
        // (The generic "sampler" too: the front end makes it two-dimensional.)
        for (size_t i = 0; i + 1 < m_tokens.size(); ++i)
            if (!m_removed[i] && (is(i, "SamplerState") || is(i, "sampler")) && isIdentifier(i + 1) && declarationLevel(i))
                declared[word(i + 1)] = i;
        if (declared.empty())
            return;
        std::map<size_t, std::string> kinds;
        for (size_t i = 0; i + 2 < m_tokens.size(); ++i) {
            if (m_removed[i] || !isIdentifier(i) || !is(i + 1, "(") || !isIdentifier(i + 2))
                continue;
            const std::string name = word(i);
            // Prefix matches, so tex2Dlod, tex2Dproj and texCUBEbias count too; the sampler must
            // be the call's first argument.
            const char* kind = name.compare(0, 5, "tex1D") == 0   ? "sampler1D"
                               : name.compare(0, 5, "tex2D") == 0 ? "sampler2D"
                               : name.compare(0, 5, "tex3D") == 0 ? "sampler3D"
                               : name.compare(0, 7, "texCUBE") == 0 ? "samplerCUBE"
                                                                    : nullptr;
            const auto found = declared.find(word(i + 2));
            // A plain "sampler" changes only for a one-, three-dimensional or cube read, while a
            // SamplerState changes for all four. If one sampler is read in two ways, the later
            // call in the text decides.
            if (kind && found != declared.end() && (is(found->second, "SamplerState") || strcmp(kind, "sampler2D") != 0))
                kinds[found->second] = kind;
        }
        // Replaces the declaration's type token: "sampler s;" read by "tex3D(s, uvw)" becomes
        // "sampler3D s;".
        for (const auto& kind : kinds)
            m_edits.push_back({m_tokens[kind.first].begin, m_tokens[kind.first].end, kind.second});
    }

    // Direct3D 9 let a function assign to a global constant, changing a private copy. Such a
    // global is declared under the prefix and copied into a static of its own name.
    void rewriteWritableGlobals()
    {
        struct SGlobal {
            size_t nameToken;
            size_t statementEnd;
            std::string type, dimensions;
        };
        std::map<std::string, SGlobal> globals;
        std::vector<std::pair<size_t, size_t>> bodies; // function bodies: "{" and "}"
        size_t start = 0;
        // Splits the global-scope code into statements: start is the first token of the current
        // one, and each statement ends at ";" or at the end of a brace block.
        for (size_t i = 0; i < m_tokens.size(); ++i) {
            if (m_tokens[i].directive >= 0)
                continue;
            if (m_removed[i] || m_depth[i] != 0) {
                continue;
            }
            // Braces after "=" or "," are an initialiser, so the statement continues to its ";"
            // instead of ending there.
            if (is(i, "{") && i > start && (is(i - 1, "=") || is(i - 1, ",")) && m_partner[i] > int(i)) {
                i = size_t(m_partner[i]); // an initialiser belongs to its statement
                continue;
            }
            if (is(i, "{")) {
                if (m_partner[i] > int(i)) {
                    // A block is a function body when its statement has a "(" and none of struct,
                    // cbuffer, tbuffer, class, interface or "="; members of skipped struct and
                    // cbuffer blocks are never collected.
                    bool function = false, aggregate = false;
                    for (size_t k = start; k < i; ++k) {
                        if (m_tokens[k].directive >= 0 || m_removed[k])
                            continue;
                        function |= is(k, "(");
                        aggregate |= is(k, "struct") || is(k, "cbuffer") || is(k, "tbuffer") || is(k, "class") ||
                                     is(k, "interface") || is(k, "=");
                    }
                    if (function && !aggregate) {
                        bodies.emplace_back(i, size_t(m_partner[i]));
                        size_t paren = start;
                        while (paren < i && !is(paren, "("))
                            ++paren;
                        // The name is the identifier before the statement's first "(": "float4
                        // main(float2 uv : TEXCOORD0) : COLOR {" gives "main".
                        m_functions.push_back({paren > start ? word(paren - 1) : std::string(), i, size_t(m_partner[i])});
                    }
                    i = size_t(m_partner[i]);
                }
                start = i + 1;
                continue;
            }
            if (is(i, ";")) {
                // Each ";"-ended statement at depth 0 is offered to collectGlobals; the ";" after
                // "struct S { ... }" makes an empty statement, which collectGlobals ignores.
                collectGlobals(start, i, globals);
                start = i + 1;
            }
        }
        // In scan mode m_functions is complete here, and no edits are made.
        if (globals.empty() || bodies.empty() || m_keepGlobals)
            return;
        std::set<std::string> written;
        // Globals passed to a function's out or inout parameter.
        std::map<std::string, std::vector<bool>> outputs; // function -> which parameters it writes
        for (const SFunction& function : m_functions) {
            // The parameter list is the first "(" of the declaration: walk back to its start.
            size_t paren = function.open;
            // Walks back from the body to the previous ";" or "}" and keeps the earliest matched
            // "(", which is the parameter list even when a later "register(...)" follows it.
            for (size_t k = function.open; k > 0 && !is(k - 1, ";") && !is(k - 1, "}"); --k)
                if (is(k - 1, "(") && m_partner[k - 1] > int(k - 1))
                    paren = k - 1;
            if (!is(paren, "("))
                continue;
            std::vector<bool>& list = outputs[function.name];
            bool output = false;
            // One flag per parameter, true when out or inout appears in it; bracket groups are
            // skipped so their commas do not split parameters, and "()" still yields one false
            // entry.
            for (size_t k = paren + 1; k <= size_t(m_partner[paren]); ++k) {
                if (is(k, "out") || is(k, "inout"))
                    output = true;
                if (is(k, ",") || k == size_t(m_partner[paren])) {
                    if (list.size() < 64)
                        list.push_back(output);
                    output = false;
                } else if (m_partner[k] > int(k)) {
                    k = size_t(m_partner[k]);
                }
            }
        }
        // A global passed as an argument in an out or inout position is written: with "void
        // f(inout float4 c)", the call "f(gColor)" marks gColor. Only the argument's first token
        // is tested, so "gArr[1]" marks gArr.
        for (const auto& body : bodies)
            for (size_t i = body.first + 1; i < body.second; ++i) {
                if (!isIdentifier(i) || !is(i + 1, "(") || !outputs.count(word(i)) || m_partner[i + 1] < 0)
                    continue;
                const std::vector<bool>& list = outputs[word(i)];
                size_t argument = 0, first = i + 2;
                const size_t close = size_t(m_partner[i + 1]);
                for (size_t k = i + 2; k <= close; ++k) {
                    if (m_partner[k] > int(k) && k != close) {
                        k = size_t(m_partner[k]);
                        continue;
                    }
                    if (!is(k, ",") && k != close)
                        continue;
                    if (argument < list.size() && list[argument] && k > first && isIdentifier(first) &&
                        globals.count(word(first)))
                        written.insert(word(first));
                    ++argument;
                    first = k + 1;
                }
            }
        // Finds direct writes: a global name not after "." or "->", preceded by "++" or "--" or
        // followed by an assignment through indices and members, as in "gColor.rgb *= 2;".
        for (const auto& body : bodies)
            for (size_t i = body.first + 1; i < body.second; ++i) {
                if (!isIdentifier(i) || m_tokens[i].directive >= 0 || (i > 0 && (is(i - 1, ".") || is(i - 1, "->"))))
                    continue;
                const std::string name = word(i);
                if (!globals.count(name) || written.count(name))
                    continue;
                if (is(i - 1, "++") || is(i - 1, "--") || assignedAfter(i + 1))
                    written.insert(name);
            }
        // Renames the declaration to the prefixed name and inserts, after the statement's ";" on
        // the same line, a static of the original name, type and dimensions initialised from it,
        // so "float4 g[2];" also gains "static float4 g[2] = " followed by the prefixed name.
        for (const std::string& name : written) {
            const SGlobal& global = globals[name];
            const STaHlslToken& token = m_tokens[global.nameToken];
            m_edits.push_back({token.begin, token.end, TA_HLSL_WRITABLE_PREFIX + name});
            const size_t after = m_tokens[global.statementEnd].end;
            m_edits.push_back({after, after,
                               " static " + global.type + " " + name + global.dimensions + " = " +
                                   TA_HLSL_WRITABLE_PREFIX + name + ";"});
        }
    }

    // True when the tokens from `i` on make what stands before them an assignment's target.
    bool assignedAfter(size_t i) const
    {
        while (i < m_tokens.size()) {
            if (is(i, "[") && m_partner[i] > int(i)) {
                i = size_t(m_partner[i]) + 1;
            } else if (is(i, ".") && isIdentifier(i + 1)) {
                i += 2;
            } else {
                static const char* const operators[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "++", "--"};
                for (const char* op : operators)
                    if (is(i, op))
                        return true;
                return false;
            }
        }
        return false;
    }

    // The names a global declaration statement (tokens first..semicolon) declares as constants.
    template <class Map> void collectGlobals(size_t first, size_t semicolon, Map& globals)
    {
        std::vector<size_t> tokens;
        for (size_t k = first; k < semicolon; ++k)
            if (m_tokens[k].directive < 0 && !m_removed[k])
                tokens.push_back(k);
        if (tokens.size() < 2)
            return;
        std::string type;
        size_t at = 0;
        // Qualifiers and the type: identifiers (and a template argument list) up to the name.
        for (; at + 1 < tokens.size() && isIdentifier(tokens[at]); ++at) {
            const std::string w = word(tokens[at]);
            if (w == "static" || w == "const" || w == "struct" || w == "typedef" || w == "cbuffer" || w == "tbuffer" ||
                w == "groupshared" || lower(w).compare(0, 7, "sampler") == 0 || lower(w).compare(0, 7, "texture") == 0 ||
                w == "RWTexture2D" || w == "Buffer")
                return;
            if (!(isIdentifier(tokens[at + 1]) || is(tokens[at + 1], "<")))
                break;
            if (w != "uniform" && w != "extern" && w != "shared" && w != "volatile")
                type += (type.empty() ? "" : " ") + w;
            // The argument list's tokens are joined without spaces: "vector<float, 4> v;" gives
            // the type "vector<float,4>".
            if (is(tokens[at + 1], "<")) { // vector<float, 4>
                size_t k = at + 1;
                while (k < tokens.size() && !is(tokens[k], ">"))
                    type += word(tokens[k++]);
                if (k >= tokens.size())
                    return;
                type += ">";
                at = k;
                if (at + 1 >= tokens.size() || !isIdentifier(tokens[at + 1]))
                    return;
            }
        }
        if (type.empty())
            return;
        // Declarators: name [dims] [: semantic | register(...)] [= init], ...
        while (at < tokens.size() && isIdentifier(tokens[at])) {
            // Continuing the example, "a" is recorded with no dimensions and "b" with "[2]"; all
            // declarators share the statement's ";" as their insertion point.
            const size_t name = tokens[at++];
            std::string dimensions;
            while (at < tokens.size() && is(tokens[at], "[")) {
                const int close = m_partner[tokens[at]];
                if (close < 0)
                    return;
                while (at < tokens.size() && tokens[at] != size_t(close))
                    dimensions += word(tokens[at++]);
                dimensions += "]";
                ++at;
            }
            // A name followed by "(" is a prototype, so the rest of the statement is dropped;
            // earlier declarators stay recorded.
            if (at < tokens.size() && is(tokens[at], "("))
                return; // a function declaration
            // Up to the next top-level comma.
            while (at < tokens.size() && !is(tokens[at], ",")) {
                // Bracket groups in a semantic, register or initialiser are skipped so their
                // commas do not split declarators.
                if (m_partner[tokens[at]] > int(tokens[at])) {
                    const size_t close = size_t(m_partner[tokens[at]]);
                    while (at < tokens.size() && tokens[at] != close)
                        ++at;
                }
                ++at;
            }
            globals[word(name)] = {name, semicolon, type, dimensions};
            ++at; // past the comma
        }
    }

    // Intrinsics Direct3D 9 knows and the front end does not translate: each fails with its line.
    bool checkIntrinsics(std::string& error)
    {
        auto functionOf = [this](size_t token) -> const SFunction* {
            for (const SFunction& function : m_functions)
                if (token > function.open && token < function.close)
                    return &function;
            return nullptr;
        };
        // (Both crash the front end; noise has no counterpart in GLSL 3.30 either.)
        static const char* const unsupported[] = {"noise", "msad4"};
        std::set<std::string> defined;
        // Collects the names of global functions ("type name(" at depth 0 in code), so a user
        // function named noise is not flagged.
        for (size_t i = 1; i + 1 < m_tokens.size(); ++i)
            if (isIdentifier(i) && isIdentifier(i - 1) && is(i + 1, "(") && m_tokens[i].directive < 0 && m_depth[i] == 0)
                defined.insert(word(i));
        for (size_t i = 0; i + 1 < m_tokens.size(); ++i) {
            // Calls on #if and other non-define directive lines are skipped; calls in #define
            // bodies are checked.
            if (m_removed[i] || !isIdentifier(i) || !is(i + 1, "(") || (m_tokens[i].directive >= 0 && !m_tokens[i].defineBody))
                continue;
            const std::string name = word(i);
            if (defined.count(name))
                continue;
            for (const char* intrinsic : unsupported)
                if (name == intrinsic && !(i > 0 && is(i - 1, "."))) {
                    // Direct3D 9 compiles only what the entry point reaches: elsewhere (a texture
                    // fill function, say) the call is replaced by one that returns 0.
                    const SFunction* function = functionOf(i);
                    // Only when a reachable set is given and the call sits in a function body
                    // outside it is the call renamed; a call outside every function, or in a
                    // reached one, fails with the first such call found.
                    if (m_reachable && function && !m_reachable->count(function->name)) {
                        m_edits.push_back({m_tokens[i].begin, m_tokens[i].end, "ta_unreached"});
                        continue;
                    }
                    error = "ERROR: " + m_fileName + ":" + std::to_string(m_tokens[i].line) + ": '" + name +
                            "' : this intrinsic has no OpenGL translation\n";
                    return false;
                }
        }
        return true;
    }

    std::string apply()
    {
        // Sorts by start, highest first, so each splice leaves the offsets of the edits still to
        // come unchanged; the stable sort keeps edits with the same start in the order they were
        // recorded.
        std::stable_sort(m_edits.begin(), m_edits.end(), [](const SEdit& a, const SEdit& b) { return a.begin > b.begin; });
        std::string out = m_text;
        size_t limit = std::string::npos;
        for (const SEdit& edit : m_edits) {
            // limit is the start of the last edit applied: with edits over 15..18 and 10..20, the
            // first is applied and the second ends past 15, so it is dropped. An edit that ends
            // exactly at limit is still applied, so adjacent edits and insertions both survive.
            if (edit.end > limit)
                continue; // overlaps an edit already made
            out.replace(edit.begin, edit.end - edit.begin, edit.text);
            limit = edit.begin;
        }
        return out;
    }
};

} // namespace

// Whitespace and comments make no tokens; a string runs to its closing quote or the end of its
// line.
std::vector<STaHlslToken> taHlslTokens(const std::string& text)
{
    std::vector<STaHlslToken> tokens;
    size_t at = 0;
    // Lines are counted from 1, and each token records the line it starts on.
    int line = 1;
    int directive = -1;
    bool lineStart = true;
    // For a #define: 0 before the name, 1 after it (a "(" right after opens the parameters), 2 in
    // the parameter list, 3 in the body.
    int defineState = -1;
    const size_t size = text.size();
    // An unescaped newline ends any directive and resets the #define state.
    auto newLine = [&] {
        ++line;
        lineStart = true;
        directive = -1;
        defineState = -1;
    };
    while (at < size) {
        const char c = text[at];
        if (c == '\n') {
            ++at;
            newLine();
            continue;
        }
        // A backslash before LF, CR or CRLF is skipped and its line counted, but the directive
        // state stays, so a #define spans continued lines.
        if (c == '\\' && at + 1 < size && (text[at + 1] == '\n' || text[at + 1] == '\r')) {
            at += text[at + 1] == '\r' && at + 2 < size && text[at + 2] == '\n' ? 3 : 2;
            ++line; // a continuation: the directive goes on
            continue;
        }
        if (isspace(static_cast<unsigned char>(c))) {
            ++at;
            continue;
        }
        // A backslash-newline inside a line comment extends the comment to the next line, and that
        // line is counted.
        if (c == '/' && at + 1 < size && text[at + 1] == '/') {
            while (at < size && text[at] != '\n') {
                if (text[at] == '\\' && at + 1 < size && text[at + 1] == '\n')
                    ++line, ++at;
                ++at;
            }
            continue;
        }
        // A block comment counts its newlines but does not end a directive; an unterminated one
        // runs to the end of the text.
        if (c == '/' && at + 1 < size && text[at + 1] == '*') {
            at += 2;
            while (at < size && !(text[at] == '*' && at + 1 < size && text[at + 1] == '/')) {
                if (text[at] == '\n')
                    ++line;
                ++at;
            }
            at = std::min(size, at + 2);
            continue;
        }
        STaHlslToken token;
        token.begin = at;
        token.line = line;
        // A "#" opens a directive only when no token precedes it on the line; the directive's
        // index is that "#" token's own index.
        if (c == '#' && lineStart) {
            directive = int(tokens.size());
            defineState = -2; // the directive's name comes next
        }
        if (identStart(c)) {
            while (at < size && identChar(text[at]))
                ++at;
            token.kind = STaHlslToken::IDENTIFIER;
        } else if (isdigit(static_cast<unsigned char>(c)) || (c == '.' && at + 1 < size && isdigit(static_cast<unsigned char>(text[at + 1])))) {
            while (at < size && (identChar(text[at]) || text[at] == '.' ||
                                 ((text[at] == '+' || text[at] == '-') && (text[at - 1] == 'e' || text[at - 1] == 'E'))))
                ++at;
            token.kind = STaHlslToken::NUMBER;
        } else if (c == '"') {
            ++at;
            while (at < size && text[at] != '"' && text[at] != '\n') {
                if (text[at] == '\\' && at + 1 < size)
                    ++at;
                ++at;
            }
            if (at < size && text[at] == '"')
                ++at;
            token.kind = STaHlslToken::STRING;
        } else {
            // The three-character operators come first in the list, so "<<=" is taken before "<<";
            // any other byte is a one-byte token.
            static const char* const operators[] = {"<<=", ">>=", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=",
                                                    "&=",  "|=",  "^=", "++", "--", "&&", "||", "##", "<<", ">>", "->", "::"};
            size_t length = 1;
            for (const char* op : operators)
                if (text.compare(at, strlen(op), op) == 0) {
                    length = strlen(op);
                    break;
                }
            at += length;
            token.kind = STaHlslToken::PUNCT;
        }
        token.end = at;
        token.directive = directive;
        // For "#define SQ(x) ((x)*(x))": "define" sets 0, "SQ" sets 1, the "(" touching the name
        // sets 2, ")" sets 4 and the next "(" starts the body at 3. For "#define N 4" the "4"
        // after the name is already body; "#define SQ (x)" has a space, so "(" is body.
        if (directive >= 0 && int(tokens.size()) != directive) {
            if (defineState == -2)
                defineState = token.kind == STaHlslToken::IDENTIFIER &&
                                      text.compare(token.begin, token.end - token.begin, "define") == 0
                                  ? 0
                                  : -1;
            else if (defineState == 0)
                defineState = 1;
            else if (defineState == 1)
                defineState = c == '(' && token.begin == tokens.back().end ? 2 : 3;
            else if (defineState == 2 && c == ')')
                defineState = 4; // the body starts after the parameter list
            else if (defineState == 4)
                defineState = 3;
            token.defineBody = defineState == 3;
        }
        lineStart = false;
        tokens.push_back(token);
    }
    return tokens;
}

// Collects identifiers on any directive line that start with "GL_" or equal "VULKAN", such as
// "#ifdef GL_ES"; the set gives them sorted and without duplicates.
std::vector<std::string> taHlslPlatformMacros(const std::string& text)
{
    std::set<std::string> names;
    for (const STaHlslToken& token : taHlslTokens(text)) {
        if (token.directive < 0 || token.kind != STaHlslToken::IDENTIFIER)
            continue;
        const std::string name = text.substr(token.begin, token.end - token.begin);
        if (name.compare(0, 3, "GL_") == 0 || name == "VULKAN")
            names.insert(name);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

bool taHlslIsEffectTextureType(const std::string& word)
{
    // "texture" in any case; the typed forms as Direct3D 9 effects spell them (lower-case t:
    // "Texture2D" is the Direct3D 10 object, which the front end reads).
    if (lower(word) == "texture")
        return true;
    return word == "texture1D" || word == "texture2D" || word == "texture3D" || word == "textureCUBE" ||
           word == "texture1d" || word == "texture2d" || word == "texture3d" || word == "texturecube";
}

// Functions of the same name in different texts share one node. The entry point is always in the
// result, even when no text defines it, and insert().second keeps recursive calls from being
// visited twice.
std::set<std::string> taHlslReachableFunctions(const std::vector<std::string>& texts, const std::string& entryPoint)
{
    std::map<std::string, std::set<std::string>> graph;
    for (const std::string& text : texts) {
        CTaHlslPrepass scan(text, std::string());
        scan.calls(graph);
    }
    std::set<std::string> reached{entryPoint};
    std::vector<std::string> work{entryPoint};
    while (!work.empty()) {
        const std::string name = work.back();
        work.pop_back();
        for (const std::string& callee : graph[name])
            if (reached.insert(callee).second)
                work.push_back(callee);
    }
    return reached;
}

// error is cleared first and holds a message only when the result is empty.
std::string taPrepareHlsl(const std::string& source, const std::string& fileName, std::string& error,
                          const std::set<std::string>* reachable)
{
    error.clear();
    // A leading UTF-8 byte order mark is dropped, so all offsets and the returned text refer to
    // the text without it.
    const bool bom = source.size() >= 3 && static_cast<unsigned char>(source[0]) == 0xEF &&
                     static_cast<unsigned char>(source[1]) == 0xBB && static_cast<unsigned char>(source[2]) == 0xBF;
    const std::string text = bom ? source.substr(3) : source;
    CTaHlslPrepass prepass(text, fileName);
    prepass.m_reachable = reachable;
    return prepass.run(error);
}
