// The COLLADA FX loader. Every element reader consumes its element up to the matching end tag and
// stops at the end of the input, so a truncated document ends the parse instead of looping.
#include "effects/TaEffectDefCollada.h"

#include "effects/TaXmlReader.h"
#include "files/TaFile.h"

#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace irr;

namespace {

// Returns a copy of the text with leading and trailing spaces, tabs, CR and LF removed; null
// yields an empty string, and an all-whitespace input yields an empty string because the end scan
// stops at the begin pointer.
std::string trimmed(const char* text)
{
    if (!text)
        return std::string();
    const char* begin = text;
    while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n')
        ++begin;
    const char* end = begin + strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    return std::string(begin, end);
}

class CTaColladaReader
{
public:
    CTaColladaReader(CTaXmlReader* reader, CTaEffectDef& definition)
        : m_reader(reader), m_def(definition), m_fx(definition.effect()), m_openGL(definition.isOpenGL())
    {
    }

    // Top-level loop over the whole input: each root element named COLLADA is parsed, and any
    // other element is consumed with a skip message so the loop resumes after its end tag.
    void document()
    {
        while (m_reader->read()) {
            if (m_reader->getNodeType() != ETAXML_ELEMENT)
                continue;
            if (name() == "COLLADA")
                collada();
            else
                skip(false);
        }
    }

private:
    // A null node name becomes an empty string, so the name comparisons in the callers just fail
    // to match.
    std::string name() const { return m_reader->getNodeName() ? m_reader->getNodeName() : ""; }
    std::string attribute(const char* attributeName) const
    {
        const char* value = m_reader->getAttributeValue(attributeName);
        return value ? value : "";
    }
    // A number attribute: read as a float, truncated toward zero, 0 when missing; NaN and values
    // beyond the int range are clamped.
    int index(const char* attributeName = "index") const
    {
        const char* value = m_reader->getAttributeValue(attributeName);
        if (!value)
            return 0;
        const float number = strtof(value, nullptr);
        if (!(number == number))
            return 0;
        if (number >= 2147483520.0f)
            return INT_MAX;
        if (number <= -2147483648.0f)
            return INT_MIN;
        return int(number);
    }

    // Reads the children of the current element, handing each child element to `child` (which must
    // consume it); returns the element's text: its last text node, trimmed.
    std::string children(const std::function<void(const std::string&)>& child)
    {
        // Holds the last text or CDATA node seen, so for mixed content such as "a<b/>c" the result
        // is "c".
        std::string text;
        // An empty element has no end tag to wait for, so reading on would consume the parent's
        // children.
        if (m_reader->isEmptyElement())
            return text;
        while (m_reader->read()) {
            switch (m_reader->getNodeType()) {
            case ETAXML_ELEMENT:
                // The callback must read up to the child's own end tag; otherwise that end tag
                // would be taken here as this element's end.
                child(name());
                break;
            case ETAXML_TEXT:
            case ETAXML_CDATA:
                text = trimmed(m_reader->getNodeData());
                break;
            case ETAXML_ELEMENT_END:
                return text;
            default:
                break;
            }
        }
        m_truncated = true; // the input ended inside the element
        return text;
    }

    // Child elements inside a text element are skipped with a message, so only the text survives.
    std::string text() { return children([this](const std::string&) { skip(false); }); }

    // Consumes the current element with everything inside it.
    void skip(bool silent)
    {
        // A silent skip is used where the caller has already read what it needs from the element
        // or printed its own warning.
        if (!silent)
            printf("COLLADA skipping section %s\n", name().c_str());
        if (m_reader->isEmptyElement())
            return;
        // Example: for <x><y/><z></z></x> depth starts at 1; y is empty and leaves it, z raises it
        // to 2, </z> lowers it to 1, and </x> ends the loop at 0.
        int depth = 1;
        while (depth > 0 && m_reader->read()) {
            if (m_reader->getNodeType() == ETAXML_ELEMENT && !m_reader->isEmptyElement())
                ++depth;
            else if (m_reader->getNodeType() == ETAXML_ELEMENT_END)
                --depth;
        }
    }

    void collada()
    {
        children([this](const std::string& child) {
            // Asset data at the COLLADA level is dropped silently; only effects inside
            // library_effects are loaded.
            if (child == "asset")
                skip(true);
            else if (child == "library_effects")
                children([this](const std::string& c) { c == "effect" ? effect() : skip(false); });
            else {
                // The warning already names the tag, so the skip that follows stays silent to
                // avoid a second message.
                printf("COLLADA loader warning: Wrong tag usage found %s\n", child.c_str());
                skip(true);
            }
        });
    }

    void effect()
    {
        // Every effect writes into the same description, so a later effect's id and name replace
        // an earlier one's while its techniques and includes are appended.
        m_fx.id = attribute("id");
        m_fx.name = attribute("name");
        // On OpenGL a GLSL profile is taken as it is; without one, the CG profile's HLSL is
        // translated like any other effect's, so one document serves both devices.
        bool glslSeen = false;
        std::vector<STechnique> cgTechniques;
        std::vector<SInclude> cgIncludes;
        children([&](const std::string& child) {
            if (child == "asset")
                asset();
            else if (child == "newparam")
                newparam();
            else if (child == "profile_CG" && m_openGL) {
                // Example: with 2 techniques already stored and 1 added by this CG profile, the
                // new one moves to cgTechniques and the list is cut back to 2; includes are
                // handled the same way.
                const size_t techniques = m_fx.techniques.size(), includes = m_fx.includes.size();
                // The CG includes are still in m_fx.includes while this profile is parsed, so its
                // shader imports resolve; once cut back, a later GLSL profile cannot see them.
                profile(false);
                cgTechniques.insert(cgTechniques.end(), m_fx.techniques.begin() + long(techniques), m_fx.techniques.end());
                cgIncludes.insert(cgIncludes.end(), m_fx.includes.begin() + long(includes), m_fx.includes.end());
                m_fx.techniques.resize(techniques);
                m_fx.includes.resize(includes);
            } else if (child == "profile_CG")
                profile(false);
            else if (child == "profile_GLSL") {
                // The flag is only ever set on OpenGL; on other devices GLSL profiles are skipped
                // silently and CG profiles go straight into m_fx.
                glslSeen = glslSeen || m_openGL;
                m_openGL ? profile(true) : skip(true);
            } else if (child == "annotate")
                m_fx.annotations.push_back(annotate());
            else
                skip(false);
        });
        // The stashed CG records are restored only when no GLSL profile was found in this effect,
        // so a GLSL profile, wherever it appears among the children, wins over CG.
        if (m_openGL && !glslSeen) {
            m_fx.techniques.insert(m_fx.techniques.end(), cgTechniques.begin(), cgTechniques.end());
            m_fx.includes.insert(m_fx.includes.end(), cgIncludes.begin(), cgIncludes.end());
        }
    }

    void asset()
    {
        children([this](const std::string& child) {
            // A repeated subject, title or comments element replaces the earlier value.
            if (child == "subject")
                m_fx.subject = text();
            else if (child == "title")
                m_fx.title = text();
            else if (child == "contributor")
                children([this](const std::string& c) {
                    if (c == "comments")
                        m_fx.comments = text();
                    else
                        skip(false);
                });
            else
                skip(false);
        });
    }

    SParameter annotate()
    {
        SParameter a;
        a.name = attribute("name");
        children([&](const std::string& child) {
            // Only a string child gives the annotation a value; if several appear, the last one is
            // kept.
            if (child == "string")
                a.value = text();
            else
                skip(false);
        });
        return a;
    }

    void sampler(SParameter& p)
    {
        children([&](const std::string& child) {
            if (child == "instance_image") {
                // The image URL comes from the attribute, so the element itself is consumed
                // silently.
                p.imageUrl = attribute("url");
                skip(true);
            } else if (child == "wrap_s") {
                p.wrapU = text();
            } else if (child == "wrap_t") {
                p.wrapV = text();
            } else if (child == "wrap_p") {
                p.wrapW = text();
            } else if (child == "minfilter") {
                p.minFilter = text();
            } else if (child == "magfilter") {
                p.magFilter = text();
            } else if (child == "mipfilter") {
                p.mipFilter = text();
            } else {
                skip(false);
            }
        });
    }

    void newparam()
    {
        SParameter p;
        p.name = attribute("sid");
        // Maps each value element to a type number and to whether it is read as sampler state
        // (children) or as text.
        static const struct { const char* element; int type; bool isSampler; } types[] = {
            {"bool", 1, false},       {"float", 2, false},       {"float2", 3, false},     {"float3", 4, false},
            {"float4", 5, false},     {"float4x4", 6, false},    {"int", 7, false},        {"sampler1D", 8, true},
            {"sampler2D", 9, true},   {"sampler3D", 10, true},   {"samplerRect", 11, true}, {"samplerCube", 12, true},
            {"samplerDepth", 13, true}, {"usertype", 14, true},
        };
        children([&](const std::string& child) {
            for (const auto& type : types) {
                if (child == type.element) {
                    p.type = type.type;
                    if (type.isSampler) {
                        // Sampler types hold no value of their own; clearing it drops text left by
                        // an earlier value child.
                        p.value.clear();
                        sampler(p);
                    } else {
                        p.value = text();
                    }
                    // Returning ends this callback once the child is consumed, so a type element
                    // is never also checked against the names below.
                    return;
                }
            }
            if (child == "semantic")
                p.semantic = text();
            else if (child == "annotate")
                p.annotations.push_back(annotate());
            else
                skip(false);
        });
        // Once the input has ended inside an element, the flag stays set, so this and every later
        // parameter or technique is left out.
        if (!m_truncated)
            m_fx.parameters.push_back(std::move(p));
    }

    void profile(bool glsl)
    {
        children([&](const std::string& child) {
            if (child == "include") {
                // Includes are stored in the shared description so that shader imports later in
                // the parse can look them up by sid.
                m_fx.includes.push_back(SInclude{attribute("sid"), attribute("url")});
                skip(true);
            } else if (child == "technique") {
                technique(glsl);
            } else {
                skip(false);
            }
        });
    }

    void technique(bool glsl)
    {
        STechnique t;
        t.name = attribute("sid");
        children([&](const std::string& child) {
            // Passes are read in document order and kept in that order.
            if (child == "pass")
                t.passes.push_back(pass(glsl));
            else if (child == "annotate")
                t.annotations.push_back(annotate());
            else
                skip(false);
        });
        if (!m_truncated)
            m_fx.techniques.push_back(std::move(t));
    }

    SPass pass(bool glsl)
    {
        SPass p;
        p.name = attribute("sid");
        children([&](const std::string& child) {
            // Each child element of states becomes one state record named after that child.
            if (child == "states")
                children([&](const std::string& state) { states(p, state); });
            else if (child == "evaluate")
                evaluate(p);
            else if (child == "program")
                program(p, glsl);
            else if (child == "annotate")
                p.annotations.push_back(annotate());
            else
                skip(false);
        });
        return p;
    }

    void states(SPass& p, const std::string& element)
    {
        SState s;
        s.name = element;
        s.value = attribute("value");
        s.parameter = attribute("param");
        // Reads the numeric index attribute; missing gives 0.
        s.index = index();
        // An empty blend_func has nothing to split, so it falls through to the generic path and is
        // stored as one state.
        if (element == "blend_func" && !m_reader->isEmptyElement()) {
            bool hadChildren = false;
            children([&](const std::string& child) {
                hadChildren = true;
                if (child == "src" || child == "dest") {
                    SState part;
                    // Example: <blend_func><src value="ONE"/></blend_func> stores a state named
                    // "blend_func src" with value ONE.
                    part.name = "blend_func " + child;
                    part.value = attribute("value");
                    part.parameter = attribute("param");
                    part.index = index();
                    p.states.push_back(part);
                    skip(true);
                } else {
                    skip(false);
                }
            });
            // A blend_func holding only text or nothing produces no split records, so the element
            // is stored whole from its attributes.
            if (!hadChildren)
                p.states.push_back(s);
            return;
        }
        children([&](const std::string& child) {
            // Child elements override the value and param attributes read above; a later child
            // overrides an earlier one.
            if (child == "value")
                s.value = text();
            else if (child == "param")
                s.parameter = text();
            else
                skip(false);
        });
        p.states.push_back(s);
    }

    void evaluate(SPass& p)
    {
        children([&](const std::string& child) {
            const bool target = child == "color_target" || child == "depth_target" || child == "stencil_target";
            const bool clear = child == "color_clear" || child == "depth_clear" || child == "stencil_clear";
            if (target || clear) {
                SEvaluate e;
                e.name = child;
                e.index = index();
                // The element's own text is returned here; param and instance_image children fill
                // in the reference and the image instead.
                const std::string value = children([&](const std::string& inner) {
                    if (inner == "param") {
                        e.value = attribute("ref");
                        skip(true);
                    } else if (inner == "instance_image") {
                        e.image = attribute("url");
                        skip(true);
                    } else {
                        skip(false);
                    }
                });
                if (clear)
                    e.value = e.value.empty() ? value : e.value;
                p.evaluates.push_back(e);
            } else if (child == "draw") {
                SEvaluate e;
                e.name = "draw";
                e.value = text();
                p.evaluates.push_back(e);
            } else {
                skip(false);
            }
        });
    }

    SParameter bindUniform()
    {
        SParameter bind;
        // The uniform's name comes from the symbol attribute and its value from the ref of a param
        // child; a later param replaces an earlier one.
        bind.name = attribute("symbol");
        children([&](const std::string& child) {
            if (child == "param") {
                bind.value = attribute("ref");
                skip(true);
            } else {
                skip(false);
            }
        });
        return bind;
    }

    void program(SPass& p, bool glsl)
    {
        children([&](const std::string& child) {
            if (child == "shader") {
                p.shaders.push_back(shader(glsl));
            } else if (glsl && child == "bind_uniform") {
                SParameter bind = bindUniform();
                for (SShader& s : p.shaders)
                    if (s.stage == ETASTAGE_PIXEL) {
                        s.binds.push_back(bind);
                        break;
                    }
            } else {
                skip(false);
            }
        });
    }

    SShader shader(bool glsl)
    {
        SShader s;
        const std::string stage = attribute("stage");
        // An unknown or missing stage name maps to 0.
        s.stage = stage == "TESSELATION" ? 1 : stage == "VERTEX" ? 2 : stage == "GEOMETRY" ? 3 : stage == "FRAGMENT" ? 4 : 0;
        if (glsl)
            s.target = s.stage == ETASTAGE_VERTEX ? ETATARGET_VS_2_0 : s.stage == ETASTAGE_PIXEL ? ETATARGET_PS_2_0 : 0;
        children([&](const std::string& child) {
            if (child == "sources") {
                s.entryPoint = attribute("entry");
                children([&](const std::string& source) {
                    if (source == "inline") {
                        // Each inline source's text is appended in document order.
                        s.defines.push_back(text());
                    } else if (source == "import") {
                        const std::string ref = attribute("ref");
                        // The ref itself is kept as the file name when no include with that sid
                        // has been read yet, and a warning is printed.
                        s.file = ref;
                        bool found = false;
                        for (const SInclude& include : m_fx.includes)
                            if (include.sid == ref) {
                                s.file = include.url;
                                found = true;
                                break;
                            }
                        if (!found)
                            printf("COLLADA Warning missing include reference for source ref '%s'\n", ref.c_str());
                        skip(true);
                    } else {
                        skip(false);
                    }
                });
            } else if (child == "compiler") {
                const std::string target = attribute("target");
                static const char* const targets[] = {"vs_1_1", "vs_2_0", "vs_3_0", "ps_1_1", "ps_2_0", "ps_3_0"};
                // An unknown or missing target name leaves 0; a match gives its position plus one,
                // so vs_1_1 is 1 and ps_3_0 is 6.
                s.target = 0;
                for (int k = 0; k < 6; ++k)
                    if (target == targets[k])
                        s.target = k + 1;
                skip(true);
            } else if (!glsl && child == "bind_uniform") {
                s.binds.push_back(bindUniform());
            } else {
                skip(false);
            }
        });
        return s;
    }

    CTaXmlReader* m_reader;
    // The input ended inside an element: records whose element never ended are not added.
    bool m_truncated = false;
    [[maybe_unused]] CTaEffectDef& m_def;
    // The effect description filled in by every reader method; a reference into the definition, so
    // results land there directly.
    SEffectDesc& m_fx;
    // Copied from the definition at construction; chooses between GLSL and CG profiles in
    // effect().
    bool m_openGL;
};

} // namespace

void CTaEffectDefCollada::parse(CTaXmlReader* reader)
{
    // A null reader leaves the definition as it is.
    if (reader)
        CTaColladaReader(reader, *this).document();
}

bool CTaEffectDefLoaderCollada::canLoad(const char* fileName) const
{
    // Accepts both the dae and xml extensions.
    return taFileHasExtension(fileName, {"dae", "xml"});
}

ITaEffectDef* CTaEffectDefLoaderCollada::load(io::IFileSystem*, const char* fileName, const STaFxMacro*,
                                              bool isOpenGL, const char** errorText)
{
    // A definition is returned even when the file cannot be read; the caller tells failure apart
    // through errorText.
    CTaEffectDefCollada* definition = new CTaEffectDefCollada(fileName, isOpenGL);
    static const char* const kNotFound = "File Not Found";
    // Read through the file layer, so the document may come from the mounted archive.
    STaFileBlock block = taReadWholeFile(fileName ? fileName : "");
    if (!block.data) {
        if (errorText)
            *errorText = kNotFound;
        return definition;
    }
    // The reader gets a string built from exactly block.size bytes, so the data needs no
    // terminator.
    CTaXmlReader reader(std::string(block.data.get(), block.size));
    definition->parse(&reader);
    // Cleared after any parse: malformed or truncated content is not reported through errorText,
    // only a missing file is.
    if (errorText)
        *errorText = nullptr;
    return definition;
}
