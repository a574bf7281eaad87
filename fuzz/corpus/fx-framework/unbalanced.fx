technique T {
 pass P {
  VertexShader = compile vs_4_0 v(;
