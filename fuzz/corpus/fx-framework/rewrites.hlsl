#define SAMP(n) sampler2D n = \
    sampler_state { Texture = <n##T>; }
SAMP(A);
float2 K[2] = { 1, 2, 3, 4 };
float4x4 V; float4 G; float3 W[2];
void w(out float3 x[2]) { x[0] = 1; }
#if defined(GL_ARB_gpu_shader5)
#error no
#endif
float4 e(float u : TEXCOORD0) : COLOR0 { float a[4] = (float[4])G; G.x += -V._m30_m31_m32.x; w(W); return ((float[4])G)[1] + a[0] + K[1].x + noise(u); }
