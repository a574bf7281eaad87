// A vector read as an array, by a cast.
float4 Levels;
float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR0
{
    float levels[4] = (float[4])Levels;
    int i = int(uv.x * 3.99);
    return ((float[4])Levels)[i] + levels[3 - i];
}
