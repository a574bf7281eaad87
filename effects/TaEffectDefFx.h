// Direct3D effect-framework files (.fx): global parameters with their semantics, annotations and
// defaults, textures and their sampler_state samplers, techniques and passes with their render
// states and compile lines, read into the effect definition model. The shaders of every pass are
// the file's own entry points; the translator's pre-pass removes what only this reader uses.
#pragma once

#include "effects/TaEffectDef.h"

#include <map>
#include <string>
#include <vector>

#include "driver/TaHlslSource.h"

// A definition filled from an effect-framework file.
class CTaEffectDefFx : public CTaEffectDef
{
public:
    CTaEffectDefFx(const char* fileName, bool isOpenGL) : CTaEffectDef(fileName, isOpenGL) {}

    // Reads `text`; false with error() naming the line on a malformed declaration or pass.
    bool parse(const std::string& text);
    const char* error() const { return m_error.c_str(); }

private:
    struct SSampler {
        std::string texture; // the texture parameter it reads ("" when it names none)
        std::map<std::string, std::string> states;
        int type = 0;
    };
    struct SCompile {
        int stage = 0;
        int target = 0;
        int line = 0;
        std::string entry;
        std::vector<std::string> arguments; // literal values, as written
        std::vector<std::string> names;     // an argument that is a name (a sampler), else "".
    };

    bool fail(int line, const std::string& text);
    std::string word(size_t i) const;
    bool is(size_t i, const char* text) const;
    size_t skipAnnotations(size_t i, std::vector<SParameter>* out);
    bool readGlobal(size_t first, size_t last);
    bool readTechnique(size_t first, size_t& last);
    bool readPass(size_t first, size_t close, STechnique& technique);
    bool readCompile(size_t first, size_t last, SCompile& compile);
    bool addShader(const SCompile& compile, const std::string& techniqueName, const std::string& passName, SPass& pass);
    std::string valueText(size_t first, size_t last) const;

    void readIncludes(const std::string& text, const std::string& directory, int depth);

    std::string m_text;                  // the file, then the files it includes
    std::vector<STaHlslToken> m_tokens;  // the file's code tokens, then its includes'
    size_t m_fileTokens = 0;             // how many are the file's own
    std::map<std::string, std::string> m_macros; // object-like #defines: name -> value
    std::vector<std::string> m_included;
    std::vector<int> m_partner;
    std::map<std::string, SSampler> m_samplers;       // sampler variable -> its sampler_state
    std::map<std::string, SCompile> m_shaderVariables; // VertexShader/PixelShader variables
    std::string m_error;
};

// Reads ".fx" files that carry no Tarv block and declare a technique; asked before the Tarv
// loader, which reads every other ".fx" file.
class CTaEffectDefLoaderFx : public ITaEffectDefLoader
{
public:
    bool canLoad(const char* fileName) const override;
    bool usesMacros() const override { return false; }
    ITaEffectDef* load(irr::io::IFileSystem* fileSystem, const char* fileName, const STaFxMacro* macros,
                       bool isOpenGL, const char** errorText) override;
};
