// A procedural volume filled by a texture shader (noise is only for those): the drawing entry
// points never reach it.
#define NOISE_SCALE 5
float4 noise_3d(float3 Pos : POSITION) : COLOR
{
    return abs(noise(Pos * NOISE_SCALE));
}
texture NoiseVolume <string TextureType = "VOLUME"; string function = "noise_3d"; int width = 32, height = 32, depth = 32;>;
sampler3D NoiseSampler = sampler_state { Texture = <NoiseVolume>; };
float4 vs_main(float4 pos : POSITION, out float3 uvw : TEXCOORD0) : POSITION { uvw = pos.xyz; return pos; }
float4 ps_main(float3 uvw : TEXCOORD0) : COLOR0 { return tex3D(NoiseSampler, uvw); }
