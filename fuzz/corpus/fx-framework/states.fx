float4x4 M : WORLDVIEWPROJECTION <string UIWidget = "None";>;
float4 C <String UIName = "C";> = {1, 0, 0, 1};
texture T <string ResourceName = "t.png"; string ResourceType = "Cube";>;
samplerCUBE S = sampler_state { Texture = <T>; AddressU = Mirror; MipFilter = Anisotropic; };
Texture2D O; SamplerState L;
PixelShader P = compile ps_3_0 f(0.5, true);
float4 v(float4 p : POSITION) : POSITION { return mul(p, M); }
float4 f(uniform float a, uniform bool b) : COLOR0 { return b ? C * a : O.Sample(L, a.xx); }
Technique A <int N = 2;> { Pass { VertexShader = compile vs_2_a v(); PixelShader = (P); Texture[1] = <T>;
  AlphaBlendEnable = TRUE; SrcBlend = InvDestColor; DestBlend = SrcAlphaSat; CullMode = CW; } pass B { VertexShader = NULL; } }
technique { pass { PixelShader = compile ps_1_4 f(1, false); } }
