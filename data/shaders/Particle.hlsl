// The default particle effect's shaders (read through Particle.dae): one quad drawn once per live
// particle, centred on the particle and facing the camera, sized and coloured from the HyperVoxel
// surface (plain values or gradients over the particle's life) and shaped by the surface's image.
//
// Macros: USE_TEX_COLOR (the image's colour too, not only its shape), USE_COLOR_GRADIENT,
// USE_SIZE_GRADIENT, USE_ROTATION, and one of USE_BLEND_ALPHA, USE_BLEND_ADD, USE_BLEND_SUB (the
// surface's blend, which the pass's base material carries out).

// Vertex stage: everything that is the same over a particle's quad is worked out there. A feature's
// constants are declared only in the variants that use it, so that the others never upload them.
float4x4 ViewProjection; // ViewProjectionTranspose: the product itself, for mul(M, v)
float4x4 ViewInverse;    // ViewInverseTranspose: the camera's frame in world space, for mul(M, v)
float Time;              // seconds, the clock of the particles' birth and death times
float4 ParticleColor;
float ParticleSize;
#if defined(USE_ROTATION)
float ParticleRotation;  // degrees
#endif
#if defined(USE_COLOR_GRADIENT)
float ColorKeyCount;
float ColorKeyPositions[8];
float4 ColorKeyValues[9];
#endif
#if defined(USE_SIZE_GRADIENT)
float SizeKeyCount;
float SizeKeyPositions[8];
float SizeKeyValues[9];
#endif

// Pixel stage.
sampler2D ClipImage;

// Gradients use at most this many keys (the key positions come eight to a gradient).
#define PARTICLE_MAX_KEYS 8

struct VS_INPUT {
    float2 corner : TEXCOORD0;    // (0,0), (0,1), (1,1) or (1,0)
    float3 position : INSTANCE0;  // world position
    float3 life : INSTANCE1;      // birth and death times in seconds, 0
    float3 velocity : INSTANCE2;  // world velocity per second (not used by this look)
};

struct VS_OUTPUT {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 colour : TEXCOORD1; // not a COLOR varying: values above 1 are kept
};

#if defined(USE_COLOR_GRADIENT)
// The colour gradient at life fraction f: linear between neighbouring keys, the first key's value
// before it and the last key's after it.
float4 colourAt(float f)
{
    int count = (int)clamp(ColorKeyCount, 0.0, (float)PARTICLE_MAX_KEYS);
    if (count < 1)
        return ParticleColor;
    float4 value = ColorKeyValues[0];
    [unroll] for (int k = 1; k < PARTICLE_MAX_KEYS; ++k) {
        if (k < count && f > ColorKeyPositions[k - 1]) {
            float span = ColorKeyPositions[k] - ColorKeyPositions[k - 1];
            float t = span > 0.0 ? saturate((f - ColorKeyPositions[k - 1]) / span) : 1.0;
            value = lerp(ColorKeyValues[k - 1], ColorKeyValues[k], t);
        }
    }
    return value;
}
#endif

#if defined(USE_SIZE_GRADIENT)
// The size gradient at life fraction f, read like the colour gradient.
float sizeAt(float f)
{
    int count = (int)clamp(SizeKeyCount, 0.0, (float)PARTICLE_MAX_KEYS);
    if (count < 1)
        return ParticleSize;
    float value = SizeKeyValues[0];
    [unroll] for (int k = 1; k < PARTICLE_MAX_KEYS; ++k) {
        if (k < count && f > SizeKeyPositions[k - 1]) {
            float span = SizeKeyPositions[k] - SizeKeyPositions[k - 1];
            float t = span > 0.0 ? saturate((f - SizeKeyPositions[k - 1]) / span) : 1.0;
            value = lerp(SizeKeyValues[k - 1], SizeKeyValues[k], t);
        }
    }
    return value;
}
#endif

VS_OUTPUT vs_main(VS_INPUT input)
{
    // How far through its life the particle is, 0 at birth and 1 at death.
    float f = saturate((Time - input.life.x) / max(input.life.y - input.life.x, 1e-4));

#if defined(USE_SIZE_GRADIENT)
    float size = sizeAt(f);
#else
    float size = ParticleSize;
#endif
#if defined(USE_COLOR_GRADIENT)
    float4 colour = colourAt(f);
#else
    float4 colour = ParticleColor;
#endif

    // The corner's offset from the centre in the camera's right/up plane, turned counter-clockwise
    // (as the camera sees it) by the fixed rotation.
    float2 offset = (input.corner - 0.5) * size;
#if defined(USE_ROTATION)
    float s, c;
    sincos(radians(ParticleRotation), s, c);
    offset = float2(offset.x * c - offset.y * s, offset.x * s + offset.y * c);
#endif
    float3 right = normalize(mul(ViewInverse, float4(1, 0, 0, 0)).xyz);
    float3 up = normalize(mul(ViewInverse, float4(0, 1, 0, 0)).xyz);
    float3 world = input.position + right * offset.x + up * offset.y;

    VS_OUTPUT output;
    output.position = mul(ViewProjection, float4(world, 1));
    output.uv = float2(input.corner.x, 1.0 - input.corner.y); // the image's top row at the quad's top
    output.colour = colour;
    return output;
}

// The second target, where a renderer draws with one (the light pre-pass renderer's depth buffer),
// gets zero, which each blend below leaves as it was: particles change only the picture.
struct PS_OUTPUT {
    float4 colour : COLOR0;
    float4 untouched : COLOR1;
};

PS_OUTPUT ps_main(VS_OUTPUT input)
{
    float4 image = tex2D(ClipImage, input.uv);
#if defined(USE_TEX_COLOR)
    float4 result = image * input.colour;
#else
    // The image gives only the shape: its alpha times its luminance.
    float luminance = dot(image.rgb, float3(0.2126, 0.7152, 0.0722));
    float4 result = float4(input.colour.rgb, input.colour.a * image.a * luminance);
#endif
#if defined(USE_BLEND_ADD) || defined(USE_BLEND_SUB)
    // Both blends take the source colour as it is (ONE, ONE_MINUS_SRC_COLOR and ZERO,
    // ONE_MINUS_SRC_COLOR): the alpha is folded into it here.
    result.rgb *= result.a;
#endif
    PS_OUTPUT output;
    output.colour = result;
    output.untouched = float4(0, 0, 0, 0);
    return output;
}
