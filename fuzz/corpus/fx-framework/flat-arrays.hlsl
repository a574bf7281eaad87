// Array initialisers written as a flat list of scalars.
sampler2D Source : register(s0);
static const float2 Taps[4] = { -0.5, 0.5,   0.5, 0.5,
                                -0.5, -0.5,  0.5, -0.5 };
static const float4 Weights[] = { 0.25, 0.25, 0.25, 0.25 };
float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += tex2D(Source, uv + Taps[i] * 0.01) * Weights[0][i];
    return sum;
}
