// A file and an include that start with a UTF-8 byte-order mark.
#include "bom-include.hlsli"
float4 vs_main(float4 pos : POSITION) : POSITION { return pos * Scale; }
float4 ps_main() : COLOR0 { return Shade(); }
