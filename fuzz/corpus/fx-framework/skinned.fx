// A skinned mesh: up to four joints a vertex, from BLENDWEIGHT and BLENDINDICES. The palette is the
// rest pose baked in: joint 0 in place, joint 1 moved two units to the right.
float4x4 ViewProj : ViewProjection;
float4x4 World : World;
float4 Colour = {0.25, 0.75, 0.5, 1.0};

static const float4x3 Palette[2] = {
    1, 0, 0,   0, 1, 0,   0, 0, 1,   0, 0, 0,
    1, 0, 0,   0, 1, 0,   0, 0, 1,   2, 0, 0
};

struct VS_INPUT
{
    float4 Position : POSITION;
    float4 Weights : BLENDWEIGHT;
    float4 Indices : BLENDINDICES;
};

float4 VS_Skin(VS_INPUT In) : POSITION
{
    int4 joints = D3DCOLORtoUBYTE4(In.Indices);
    float3 position = 0;
    for (int i = 0; i < 4; ++i)
        position += mul(In.Position, Palette[min(joints[i], 1)]) * In.Weights[i];
    return mul(mul(float4(position, 1.0), World), ViewProj);
}

float4 PS_Skin() : COLOR0
{
    return Colour;
}

technique Skinned
{
    pass P0
    {
        VertexShader = compile vs_2_0 VS_Skin();
        PixelShader = compile ps_2_0 PS_Skin();
    }
}
