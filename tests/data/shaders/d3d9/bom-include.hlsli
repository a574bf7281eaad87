// Included, with its own byte-order mark.
float Scale;
float4 Shade() { return float4(Scale, Scale, Scale, 1); }
