// Direct3D 10 style textures and sampler states in a Direct3D 9 file.
Texture2D Diffuse;
Texture2D Detail;
SamplerState Linear;
SamplerState Point;
float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR0
{
    return Diffuse.Sample(Linear, uv) * Detail.Sample(Point, uv * 4) + Diffuse.Sample(Point, uv);
}
