// Morph test fixtures: a writer for morph files and a LightWave cube with two targets.
//
// The cube's 8 points are numbered by their corner: point p sits at x = p&1 ? 1 : -1,
// y = p&2 ? 1 : -1, z = p&4 ? 1 : -1. Target 1 ("stretch") moves the points on the +x side by
// (1, 0, 0) and turns their normals by (0, 0, 0.5); target 2 ("lift") moves the points on the +y side
// by (0, 2, 0).
#pragma once

#include <irrlicht.h>

#include <cstring>
#include <string>
#include <vector>

namespace tamorphtest {

inline std::string be16(irr::u32 value) { return {char(value >> 8), char(value)}; }
inline std::string be32(irr::u32 value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}
inline std::string f4(irr::f32 value)
{
    irr::u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    return be32(bits);
}
// A chunk with a 4-byte size, unpadded (morph files) or padded to even (LightWave objects).
inline std::string chunk(const char* id, const std::string& body, bool pad = false)
{
    std::string out = std::string(id, 4) + be32(irr::u32(body.size())) + body;
    if (pad && body.size() % 2)
        out += '\0';
    return out;
}

// One target as a file holds it.
struct SMorph {
    std::string name;
    std::vector<irr::u32> points;
    std::vector<irr::core::vector3df> positions;
    std::vector<irr::core::vector3df> normals;
};

inline std::string nameChunk(const std::string& name) { return chunk("NAME", name + '\0'); }
inline std::string mmapChunk(const SMorph& morph)
{
    std::string body = be32(irr::u32(morph.points.size()));
    for (irr::u32 point : morph.points)
        body += be32(point);
    for (const auto& p : morph.positions)
        body += f4(p.X) + f4(p.Y) + f4(p.Z);
    for (const auto& n : morph.normals)
        body += f4(n.X) + f4(n.Y) + f4(n.Z);
    return chunk("MMAP", body);
}
inline std::string vmorChunk(const SMorph& morph) { return chunk("VMOR", nameChunk(morph.name) + mmapChunk(morph)); }
// A whole morph file; max_points is the largest target's point count unless given.
inline std::string morphFile(const std::vector<SMorph>& morphs, long maxPoints = -1)
{
    irr::u32 largest = 0;
    for (const SMorph& morph : morphs)
        largest = morph.points.size() > largest ? irr::u32(morph.points.size()) : largest;
    std::string body = "TMOR" + be32(irr::u32(morphs.size())) + be32(maxPoints < 0 ? largest : irr::u32(maxPoints));
    for (const SMorph& morph : morphs)
        body += vmorChunk(morph);
    return chunk("FORM", body);
}

inline irr::core::vector3df corner(irr::u32 point)
{
    return irr::core::vector3df(point & 1 ? 1.0f : -1.0f, point & 2 ? 1.0f : -1.0f, point & 4 ? 1.0f : -1.0f);
}

// The two targets of the cube; `reversed` lists their points in descending order.
inline std::vector<SMorph> cubeMorphs(bool reversed = false)
{
    SMorph stretch{"stretch", {}, {}, {}}, lift{"lift", {}, {}, {}};
    for (irr::u32 p = 0; p < 8; ++p) {
        const irr::u32 point = reversed ? 7 - p : p;
        if (point & 1) {
            stretch.points.push_back(point);
            stretch.positions.push_back({1, 0, 0});
            stretch.normals.push_back({0, 0, 0.5f});
        }
        if (point & 2) {
            lift.points.push_back(point);
            lift.positions.push_back({0, 2, 0});
            lift.normals.push_back({0, 0, 0});
        }
    }
    return {stretch, lift};
}

// Where point `point` of the cube goes under the two targets' weights.
inline irr::core::vector3df morphedCorner(irr::u32 point, irr::f32 stretch, irr::f32 lift)
{
    return corner(point) + irr::core::vector3df(point & 1 ? stretch : 0, point & 2 ? 2 * lift : 0, 0);
}

// The cube as a LightWave object (LWO2): its 8 points and 6 quads, one surface. `scale` scales the points.
inline std::string cubeObject(irr::f32 scale = 1.0f, irr::f32 liftBy = 0.0f)
{
    std::string points;
    for (irr::u32 p = 0; p < 8; ++p) {
        irr::core::vector3df at = corner(p) * scale;
        if (p & 2)
            at.Y += liftBy;
        points += f4(at.X) + f4(at.Y) + f4(at.Z);
    }
    const irr::u32 faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::string polygons = "FACE";
    for (const auto& face : faces) {
        polygons += be16(4);
        for (irr::u32 point : face)
            polygons += be16(point);
    }
    return chunk("FORM", "LWO2" + chunk("PNTS", points, true) + chunk("POLS", polygons, true));
}

} // namespace tamorphtest
