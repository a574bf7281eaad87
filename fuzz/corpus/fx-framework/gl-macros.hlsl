// Sources written for several targets test the GL extension macros; Direct3D 9 code must not see
// them (this path is GLSL and would not compile as HLSL).
sampler2D Source : register(s0);
#if defined(GL_ARB_gpu_shader5) || defined(GL_ES) || defined(VULKAN)
    #define FETCH(uv) textureGather(Source, uv)
#else
    #define FETCH(uv) tex2D(Source, uv)
#endif
float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR0 { return FETCH(uv); }
