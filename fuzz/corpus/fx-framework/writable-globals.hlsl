// Functions that assign to globals: each invocation changes its own copy.
float4 Color = {1, 0.5, 0.25, 1};
float Gain;
float Counts[2];
float4 vs_main(float4 pos : POSITION) : POSITION { return pos; }
void brighten() { Color.rgb *= Gain; Counts[0] += 1; }
float4 ps_main() : COLOR0
{
    Gain = max(Gain, 1.0);
    brighten();
    return Color * Counts[0];
}
