#!/usr/bin/env python3
"""Writes the glTF scene the import tests read: scene.gltf (buffers inline) and its two pictures.

A small animated scene, in glTF's own coordinates (right-handed, y up, metres):
  Floor       a 12 x 12 m quad on y = 0 with a normal map (Images/bumps.png), grey
  Turntable   an empty node at the origin turning 90 degrees about y from 0 to 2 s (quaternion keys)
  Box         its child at (2, 0.5, 0): a 1 m cube with a base colour map (Images/crate.png)
  Flag        a 1 x 1 m quad standing at (-2, 0, 0) with one morph target (its top edge 1 m higher),
              the weight going 0 -> 1 from 0 to 2 s in two steps (STEP keys at 0 and 1 s)
  Camera      perspective, 40 degrees of vertical field, 4:3, at (0, 3, 8) looking 20 degrees down,
              moving to (1, 3, 8) by 2 s (LINEAR keys)
  Lamp        a white point light at (0, 2, 3), intensity 1, range 12
  Spot        a green spot light at (4, 4, -4) pointing straight down, cones 0.2 / 0.35 rad

It also writes cubic.gltf: the same cube as one node "Ball" moving along x from 0 to 1 m in 1 s on
CUBICSPLINE keys (leaving with a tangent of 3 m/s, arriving with 0), so that halfway it is at
0.875 m, not the 0.5 m a straight line through the keys gives.

Run it again rather than editing scene.gltf or cubic.gltf: tests/data/import/make-scene.py
"""

import base64
import json
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, pixel):
    raw = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def crate(x, y):
    # Orange with a darker frame: the middle of every face is plain orange.
    edge = x < 4 or y < 4 or x > 27 or y > 27
    return (150, 60, 10) if edge else (230, 110, 30)


def bumps(x, y):
    # A tangent-space normal map of gentle ripples along u.
    nx = 0.3 * math.sin(x / 32.0 * 2 * math.pi * 4)
    nz = math.sqrt(1 - nx * nx)
    return (int(round((nx * 0.5 + 0.5) * 255)), 128, int(round((nz * 0.5 + 0.5) * 255)))


class Buffer:
    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def add(self, values, kind, count, minmax=False):
        while len(self.data) % 4:
            self.data.append(0)
        packed = struct.pack("<%d%s" % (len(values), "H" if kind == "SCALAR_U16" else "f"), *values)
        self.views.append({"buffer": 0, "byteOffset": len(self.data), "byteLength": len(packed)})
        self.data += packed
        accessor = {"bufferView": len(self.views) - 1, "count": count,
                    "componentType": 5123 if kind == "SCALAR_U16" else 5126,
                    "type": "SCALAR" if kind.startswith("SCALAR") else kind}
        if minmax:
            width = {"VEC3": 3, "VEC2": 2, "VEC4": 4}.get(accessor["type"], 1)
            accessor["min"] = [min(values[i::width]) for i in range(width)]
            accessor["max"] = [max(values[i::width]) for i in range(width)]
        self.accessors.append(accessor)
        return len(self.accessors) - 1


def flat(rows):
    return [v for row in rows for v in row]


def cube(buf):
    positions, normals, uvs, indices = [], [], [], []
    for axis in range(3):
        for sign in (1, -1):
            n = [0, 0, 0]
            n[axis] = sign
            u_axis, v_axis = [(1, 2), (2, 0), (0, 1)][axis]
            u = [0, 0, 0]
            v = [0, 0, 0]
            u[u_axis] = 1
            v[v_axis] = 1
            # Counter-clockwise seen from outside: u x v must point along n.
            if sign < 0:
                u = [-c for c in u]
            base = len(positions)
            for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                positions.append([0.5 * (n[k] + su * u[k] + sv * v[k]) for k in range(3)])
                normals.append(n)
                uvs.append([(su + 1) / 2, (1 - sv) / 2])
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return {"attributes": {"POSITION": buf.add(flat(positions), "VEC3", 24, True),
                           "NORMAL": buf.add(flat(normals), "VEC3", 24),
                           "TEXCOORD_0": buf.add(flat(uvs), "VEC2", 24)},
            "indices": buf.add(indices, "SCALAR_U16", 36), "material": 1}


def quad(buf, corners, normal, material, uv_scale=1.0, targets=None):
    uvs = [[0, 1], [1, 1], [1, 0], [0, 0]]
    primitive = {"attributes": {"POSITION": buf.add(flat(corners), "VEC3", 4, True),
                                "NORMAL": buf.add(flat([normal] * 4), "VEC3", 4),
                                "TEXCOORD_0": buf.add(flat([[c * uv_scale for c in uv] for uv in uvs]), "VEC2", 4)},
                 "indices": buf.add([0, 1, 2, 0, 2, 3], "SCALAR_U16", 6), "material": material}
    if targets:
        primitive["targets"] = [{"POSITION": buf.add(flat(t), "VEC3", 4, True)} for t in targets]
    return primitive


def quaternion_y(angle):
    return [0, math.sin(angle / 2), 0, math.cos(angle / 2)]


def quaternion_x(angle):
    return [math.sin(angle / 2), 0, 0, math.cos(angle / 2)]


def main():
    buf = Buffer()
    floor = quad(buf, [[-6, 0, 6], [6, 0, 6], [6, 0, -6], [-6, 0, -6]], [0, 1, 0], 0, uv_scale=4)
    box = cube(buf)
    flag = quad(buf, [[-0.5, 0, 0], [0.5, 0, 0], [0.5, 1, 0], [-0.5, 1, 0]], [0, 0, 1], 2,
                targets=[[[0, 0, 0], [0, 0, 0], [0, 1, 0], [0, 1, 0]]])

    times = buf.add([0.0, 2.0], "SCALAR", 2, True)
    turn = buf.add(quaternion_y(0) + quaternion_y(math.pi / 2), "VEC4", 2)
    step_times = buf.add([0.0, 1.0], "SCALAR", 2, True)
    weights = buf.add([0.0, 1.0], "SCALAR", 2)
    camera_path = buf.add([0, 3, 8, 1, 3, 8], "VEC3", 2)

    gltf = {
        "asset": {"version": "2.0", "generator": "tests/data/import/make-scene.py"},
        "extensionsUsed": ["KHR_lights_punctual"],
        "extensions": {"KHR_lights_punctual": {"lights": [
            {"name": "Lamp", "type": "point", "color": [1, 1, 1], "intensity": 1, "range": 12},
            {"name": "Spot", "type": "spot", "color": [0.2, 1, 0.2], "intensity": 1, "range": 10,
             "spot": {"innerConeAngle": 0.2, "outerConeAngle": 0.35}}]}},
        "scene": 0,
        "scenes": [{"name": "Test scene", "nodes": [0, 1, 3, 4, 5, 6]}],
        "nodes": [
            {"name": "Floor", "mesh": 0},
            {"name": "Turntable", "children": [2]},
            {"name": "Box", "mesh": 1, "translation": [2, 0.5, 0]},
            {"name": "Flag", "mesh": 2, "translation": [-2, 0, 0]},
            {"name": "Camera", "camera": 0, "translation": [0, 3, 8], "rotation": quaternion_x(-math.radians(20))},
            {"name": "Lamp", "translation": [0, 2, 3], "extensions": {"KHR_lights_punctual": {"light": 0}}},
            {"name": "Spot", "translation": [4, 4, -4], "rotation": quaternion_x(-math.pi / 2),
             "extensions": {"KHR_lights_punctual": {"light": 1}}},
        ],
        "cameras": [{"name": "Camera", "type": "perspective",
                     "perspective": {"yfov": math.radians(40), "aspectRatio": 4 / 3, "znear": 0.1, "zfar": 100}}],
        "meshes": [{"name": "FloorMesh", "primitives": [floor]},
                   {"name": "BoxMesh", "primitives": [box]},
                   {"name": "FlagMesh", "primitives": [flag], "weights": [0], "extras": {"targetNames": ["Raise"]}}],
        "materials": [
            {"name": "Floor", "pbrMetallicRoughness": {"baseColorFactor": [0.7, 0.7, 0.7, 1], "metallicFactor": 0,
                                                      "roughnessFactor": 0.8},
             "normalTexture": {"index": 1}},
            {"name": "Crate", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}, "metallicFactor": 0,
                                                      "roughnessFactor": 0.5}},
            {"name": "Cloth", "pbrMetallicRoughness": {"baseColorFactor": [0.1, 0.3, 0.9, 1], "metallicFactor": 0},
             "doubleSided": True, "emissiveFactor": [0.05, 0.1, 0.3]},
        ],
        "textures": [{"source": 0, "sampler": 0}, {"source": 1, "sampler": 0}],
        "samplers": [{"magFilter": 9729, "minFilter": 9987}],
        "images": [{"uri": "Images/crate.png"}, {"uri": "Images/bumps.png"}],
        "animations": [{"name": "Play", "samplers": [
            {"input": times, "output": turn, "interpolation": "LINEAR"},
            {"input": step_times, "output": weights, "interpolation": "STEP"},
            {"input": times, "output": camera_path, "interpolation": "LINEAR"}],
            "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}},
                         {"sampler": 1, "target": {"node": 3, "path": "weights"}},
                         {"sampler": 2, "target": {"node": 4, "path": "translation"}}]}],
        "buffers": [{"byteLength": len(buf.data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buf.data)).decode()}],
        "bufferViews": buf.views,
        "accessors": buf.accessors,
    }
    cubic_buf = Buffer()
    ball = cube(cubic_buf)
    ball["material"] = 0
    cubic_times = cubic_buf.add([0.0, 1.0], "SCALAR", 2, True)
    # Per key: in-tangent, value, out-tangent.
    cubic_path = cubic_buf.add([0, 0, 0, 0, 0, 0, 3, 0, 0,
                                0, 0, 0, 1, 0, 0, 0, 0, 0], "VEC3", 6)
    cubic = {
        "asset": {"version": "2.0", "generator": "tests/data/import/make-scene.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Ball", "mesh": 0}],
        "meshes": [{"name": "BallMesh", "primitives": [ball]}],
        "materials": [{"name": "Plain"}],
        "animations": [{"samplers": [{"input": cubic_times, "output": cubic_path, "interpolation": "CUBICSPLINE"}],
                        "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}],
        "buffers": [{"byteLength": len(cubic_buf.data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(cubic_buf.data)).decode()}],
        "bufferViews": cubic_buf.views,
        "accessors": cubic_buf.accessors,
    }
    with open(os.path.join(HERE, "cubic.gltf"), "w") as f:
        json.dump(cubic, f, indent=1, sort_keys=True)
        f.write("\n")
    os.makedirs(os.path.join(HERE, "Images"), exist_ok=True)
    with open(os.path.join(HERE, "Images", "crate.png"), "wb") as f:
        f.write(png(32, 32, crate))
    with open(os.path.join(HERE, "Images", "bumps.png"), "wb") as f:
        f.write(png(32, 32, bumps))
    with open(os.path.join(HERE, "scene.gltf"), "w") as f:
        json.dump(gltf, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
