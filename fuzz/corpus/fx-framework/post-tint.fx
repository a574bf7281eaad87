// A post effect: the scene texture through a sampler_state, inverted and scaled by values the
// techniques pass to the pixel shader's uniform parameters.
texture SceneTexture <string ResourceName = "post-source.png";>;
sampler SceneSampler = sampler_state
{
    Texture = (SceneTexture);
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT VS_Quad(float4 Pos : POSITION, float2 Tex : TEXCOORD0)
{
    VS_OUTPUT Out;
    Out.Position = Pos;
    Out.Tex = Tex;
    return Out;
}

float4 PS_Tint(float2 Tex : TEXCOORD0, uniform bool Invert, uniform float Amount) : COLOR0
{
    float4 colour = tex2D(SceneSampler, Tex);
    if (Invert)
        colour.rgb = 1.0 - colour.rgb;
    return float4(colour.rgb * Amount, 1.0);
}

technique Inverted
{
    pass P0
    {
        VertexShader = compile vs_2_0 VS_Quad();
        PixelShader = compile ps_2_0 PS_Tint(true, 0.5);
    }
}

technique Plain
{
    pass P0
    {
        VertexShader = compile vs_2_0 VS_Quad();
        PixelShader = compile ps_2_0 PS_Tint(false, 1.0);
    }
}
