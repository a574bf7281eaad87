// Per-instance transforms fed through BLENDWEIGHT as a matrix: the identity here.
float4x4 WorldViewProj;
float4 vs_main(float4 pos : POSITION, float4x4 instance : BLENDWEIGHT) : POSITION
{
    return mul(mul(pos, transpose(instance)), WorldViewProj);
}
float4 ps_main() : COLOR0 { return 1; }
