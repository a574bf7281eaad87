// A global array filled through a function's out parameter.
float3 Offsets[4];
void fillOffsets(in int width, out float3 offsets[4])
{
    for (int i = 0; i < 4; ++i)
        offsets[i] = float3(i / float(width), 0, 0.25);
}
float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR0
{
    fillOffsets(256, Offsets);
    return float4(Offsets[1] + Offsets[3], 1);
}
