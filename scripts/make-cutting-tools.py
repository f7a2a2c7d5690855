#!/usr/bin/env python3
"""Writes the CNC module's two cutting-tool models into data/3DCuttingTools/:
HorizontalBit.obj (a fluted bit along +Z, drawn at 1.25 times its size) and
VerticalEndMill.obj (a fluted end mill standing on +Y, drawn at 2.5 times its size).
Both are closed surfaces of revolution with twisted flutes, written as "v", "vn" and
"f a//a b//b c//c" lines, one normal per vertex. Usage: make-cutting-tools.py [folder]"""
import math
import os
import sys

SEGMENTS = 48


def radius(theta, a, profile):
    """Outer radius at angle theta and axial position a for the profile's flutes and shank."""
    flute_end, shank_start, flute_r, shank_r, flutes, twist = profile
    groove = abs(math.cos(0.5 * flutes * (theta - twist * a)))
    fluted = flute_r * (0.78 + 0.22 * groove ** 0.35)
    if a <= flute_end:
        return fluted
    if a >= shank_start:
        return shank_r
    t = (a - flute_end) / (shank_start - flute_end)
    return (1 - t) * fluted + t * shank_r


def tool(start, end, rings, profile):
    """Vertices and triangles of the tool about +Z from start to end, capped at both ends."""
    vertices, triangles = [], []
    for i in range(rings + 1):
        a = start + (end - start) * i / rings
        for j in range(SEGMENTS):
            theta = 2 * math.pi * j / SEGMENTS
            r = radius(theta, a, profile)
            vertices.append((r * math.cos(theta), r * math.sin(theta), a))
    for i in range(rings):
        for j in range(SEGMENTS):
            k = (j + 1) % SEGMENTS
            p00, p01 = i * SEGMENTS + j, i * SEGMENTS + k
            p10, p11 = p00 + SEGMENTS, p01 + SEGMENTS
            triangles += [(p00, p01, p11), (p00, p11, p10)]
    low = len(vertices)
    vertices.append((0.0, 0.0, start))
    high = len(vertices)
    vertices.append((0.0, 0.0, end))
    top = rings * SEGMENTS
    for j in range(SEGMENTS):
        k = (j + 1) % SEGMENTS
        triangles.append((low, k, j))
        triangles.append((high, top + j, top + k))
    return vertices, triangles


def vertex_normals(vertices, triangles):
    sums = [[0.0, 0.0, 0.0] for _ in vertices]
    for a, b, c in triangles:
        pa, pb, pc = vertices[a], vertices[b], vertices[c]
        u = [pb[i] - pa[i] for i in range(3)]
        v = [pc[i] - pa[i] for i in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        for idx in (a, b, c):
            for i in range(3):
                sums[idx][i] += n[i]
    out = []
    for s in sums:
        length = math.sqrt(sum(x * x for x in s)) or 1.0
        out.append(tuple(x / length for x in s))
    return out


def write_obj(path, title, vertices, triangles):
    normals = vertex_normals(vertices, triangles)
    with open(path, "w", newline="\n") as f:
        f.write("# %s, made by scripts/make-cutting-tools.py\n" % title)
        f.write("# %d vertices, %d triangles\n" % (len(vertices), len(triangles)))
        for p in vertices:
            f.write("v %.5f %.5f %.5f\n" % p)
        for n in normals:
            f.write("vn %.5f %.5f %.5f\n" % n)
        for t in triangles:
            a, b, c = (i + 1 for i in t)
            f.write("f %d//%d %d//%d %d//%d\n" % (a, a, b, b, c, c))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "3DCuttingTools")
    os.makedirs(folder, exist_ok=True)
    # Drawn at 1.25 and moved 15 along +Z: it spans 0 to 45, just outside a cutter of radius 5.
    bit = tool(-12.0, 24.0, 36, (6.0, 8.0, 4.08, 3.3, 2, 0.35))
    write_obj(os.path.join(folder, "HorizontalBit.obj"), "Horizontal bit along +Z", *bit)
    # Drawn at 2.5 standing on the end face: 0 to 45 along +Y, just outside radius 5.
    v, t = tool(0.0, 18.0, 36, (10.0, 11.0, 2.04, 1.7, 4, 0.6))
    # Turned by -90 degrees about X, so that its axis points up (+Z goes to +Y).
    v = [(x, z, -y) for x, y, z in v]
    write_obj(os.path.join(folder, "VerticalEndMill.obj"), "Vertical end mill along +Y", v, t)


if __name__ == "__main__":
    main()
