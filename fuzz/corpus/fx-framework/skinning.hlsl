// Skinning inputs: the engine skins on the CPU, these read joint 0 with weight 1.
float4x4 WorldViewProj;
float4x3 Bones[4];
float4 vs_main(float4 pos : POSITION, float4 weights : BLENDWEIGHT, int4 joints : BLENDINDICES) : POSITION
{
    float3 skinned = 0;
    for (int i = 0; i < 4; ++i)
        skinned += mul(pos, Bones[joints[i]]) * weights[i];
    return mul(float4(skinned, 1), WorldViewProj);
}
float4 ps_main() : COLOR0 { return float4(1, 1, 1, 1); }
