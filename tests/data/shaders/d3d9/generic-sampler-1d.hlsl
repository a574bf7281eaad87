// A generic sampler read by tex1D.
sampler Ramp;
float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR0 { return tex1D(Ramp, uv.x); }
