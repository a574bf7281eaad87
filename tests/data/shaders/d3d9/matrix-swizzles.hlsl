// Multi-element matrix swizzles under an operator (the camera position from a view matrix).
float4x4 View;
float4x4 World;
float4 vs_main(float4 pos : POSITION, out float3 eye : TEXCOORD0) : POSITION
{
    eye = mul(-View._m30_m31_m32, transpose(View)) + World._41_42_43 * 0.5;
    return pos;
}
float4 ps_main(float3 eye : TEXCOORD0) : COLOR0 { return float4(eye, 1); }
