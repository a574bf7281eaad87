// A textured mesh lit by one directional light, in two passes: the lit base colour, then a rim of
// light added on top.
float4x4 WorldViewProj : WorldViewProjection;
float4x4 World : World;

float3 LightDirection <string UIName = "Light direction"; string UIWidget = "Direction";> = {0.0, 0.0, 1.0};
float4 LightColor <string UIName = "Light colour";> = {0.6, 0.6, 0.6, 1.0};
float4 Ambient <string UIName = "Ambient";> = {0.2, 0.2, 0.2, 1.0};
float4 RimColor <string UIName = "Rim colour";> = {0.0, 0.0, 0.5, 0.0};

texture DiffuseTexture <string ResourceName = "lit-diffuse.png";>;
sampler2D DiffuseSampler = sampler_state
{
    Texture = <DiffuseTexture>;
    MinFilter = Point;
    MagFilter = Point;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float2 Tex : TEXCOORD0;
    float3 Normal : TEXCOORD1;
};

VS_OUTPUT VS(float4 Pos : POSITION, float3 Normal : NORMAL, float2 Tex : TEXCOORD0)
{
    VS_OUTPUT Out;
    Out.Position = mul(Pos, WorldViewProj);
    Out.Normal = mul(Normal, (float3x3)World);
    Out.Tex = Tex;
    return Out;
}

float4 PS_Lit(float2 Tex : TEXCOORD0, float3 Normal : TEXCOORD1) : COLOR0
{
    float diffuse = saturate(dot(normalize(Normal), -LightDirection));
    return tex2D(DiffuseSampler, Tex) * saturate(Ambient + diffuse * LightColor);
}

float4 PS_Rim(float2 Tex : TEXCOORD0, float3 Normal : TEXCOORD1) : COLOR0
{
    return RimColor * saturate(dot(normalize(Normal), -LightDirection));
}

technique LitTextured
{
    pass Base
    {
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS_Lit();
    }
    pass Rim
    {
        ZWriteEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS_Rim();
    }
}
