// Effect-framework syntax around plain shaders: texture declarations with annotations and
// semantics, annotations spelt "String", a sampler declared through a multi-line macro, a
// sampler_state after a line break, and a technique of two passes.
float4x4 WorldViewProj : WORLDVIEWPROJECTION <String UIWidget = "None";>;
float4 Tint : DIFFUSE <string UIName = "Tint"; float UIMin = 0.0; float UIMax = 1.0;> = {1.0, 0.8, 0.6, 1.0};

texture DiffuseMap : DIFFUSE <string ResourceName = "checker.png"; string ResourceType = "2D";>;
textureCUBE Sky;

#define DECLARE_SAMPLER(name, tex) \
    sampler2D name = sampler_state  \
    {                               \
        Texture = <tex>;            \
        MinFilter = Linear;         \
    }

DECLARE_SAMPLER(DiffuseSampler, DiffuseMap);

samplerCUBE SkySampler =
    sampler_state
    {
        Texture = <Sky>;
    };

struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 dir : TEXCOORD1; };

VS_OUT vs_main(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    o.uv = uv;
    o.dir = pos.xyz;
    return o;
}

float4 ps_main(float2 uv : TEXCOORD0, float3 dir : TEXCOORD1) : COLOR0
{
    return tex2D(DiffuseSampler, uv) * Tint + texCUBE(SkySampler, dir) * 0.1;
}

technique Main <string Script = "Pass=P0;";>
{
    pass P0 <string Script = "Draw=geometry;";>
    {
        VertexShader = compile vs_2_0 vs_main();
        PixelShader = compile ps_2_0 ps_main();
        ZEnable = true;
    }
    pass P1
    {
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        VertexShader = compile vs_2_0 vs_main();
        PixelShader = compile ps_2_0 ps_main();
    }
}
