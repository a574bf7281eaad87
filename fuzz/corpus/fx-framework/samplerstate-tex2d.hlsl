// A SamplerState read by the Direct3D 9 texture functions.
SamplerState Linear;
SamplerState Cube;
float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(Linear, uv) + tex2Dlod(Linear, float4(uv, 0, 1)) + texCUBE(Cube, float3(uv, 1));
}
