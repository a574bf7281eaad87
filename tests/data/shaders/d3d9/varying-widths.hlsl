// The stages disagree on the width of a varying, as Direct3D 9's registers allowed: the vertex
// stage writes four components of TEXCOORD0 and one of TEXCOORD1, the pixel stage reads two and three.
float4 vs_main(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 o0 : TEXCOORD0, out float o1 : TEXCOORD1) : POSITION
{
    o0 = float4(uv, 0, 1);
    o1 = uv.x;
    return pos;
}
float4 ps_main(float2 uv : TEXCOORD0, float3 extra : TEXCOORD1) : COLOR0 { return float4(uv, extra.xy); }
