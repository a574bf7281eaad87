/*
[TARV_BEGIN]
//title Grade
//subject A night grade for the sample city's own command list: shadows pushed towards blue, lights towards amber
//comments Drawn by the Shader command "grade" of city-graded.tscn on the full-screen quad, reading the linear picture in s0 and writing the next buffer of the same pair.
//texture Source : : clamp_to_edge noMipMap
[TARV_END]
*/
sampler2D Source : register(s0);

struct VS_OUT {
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};

VS_OUT vs_main(float3 pos : POSITION)
{
    VS_OUT o;
    o.pos = float4(pos.xy, 0, 1);
    o.uv = pos.xy * 0.5 + 0.5;
    return o;
}

float4 ps_main(VS_OUT i) : COLOR0
{
    float4 c = tex2D(Source, i.uv);
    float luma = dot(c.rgb, float3(0.2126, 0.7152, 0.0722));
    // Split toning: blue in the dark, amber in the light.
    float3 shadows = float3(0.75, 0.9, 1.25);
    float3 lights = float3(1.2, 1.0, 0.7);
    float3 toned = c.rgb * lerp(shadows, lights, saturate(luma * 2.0));
    return float4(saturate(toned), c.a);
}
