#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into <out>/<target>/: small valid files
of each format and the small files that once broke a reader. Usage: make-corpus.py <out>"""
import base64
import os
import struct
import sys
import zlib

CUBE_V = [(x, y, z) for z in (0, 1) for y in (0, 1) for x in (0, 1)]
CUBE_F = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
          (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]
TETRA_V = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
TETRA_F = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]


def ply_ascii(v, f, colour=None):
    head = "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n" % len(v)
    if colour:
        head += "".join("property %s %s\n" % (colour, c) for c in ("red", "green", "blue"))
    head += "element face %d\nproperty list uchar int vertex_indices\nend_header\n" % len(f)
    rgb = " 0.5 0.25 1" if colour == "float" else " 200 100 50" if colour else ""
    body = "".join("%g %g %g%s\n" % (p + (rgb,)) for p in v)
    return (head + body + "".join("3 %d %d %d\n" % t for t in f)).encode()


def ply_binary(v, f, endian="<"):
    name = "binary_little_endian" if endian == "<" else "binary_big_endian"
    head = ("ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
            "property uchar red\nproperty uchar green\nproperty uchar blue\n"
            "element face %d\nproperty list uchar int vertex_indices\nend_header\n" % (name, len(v), len(f))).encode()
    body = b"".join(struct.pack(endian + "fffBBB", *p, 10, 20, 30) for p in v)
    return head + body + b"".join(struct.pack(endian + "Biii", 3, *t) for t in f)


def ply_two_extras():
    # Two extra elements of one name, the first with a list property: each keeps its own layout.
    return (b"ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
            b"element extra 1\nproperty list uchar int items\nelement extra 1\nproperty float a\n"
            b"element face 1\nproperty list uchar int vertex_indices\nend_header\n"
            b"0 0 0\n1 0 0\n0 1 0\n2 7 8\n0.5\n3 0 1 2\n")


def ply_polygons(binary):
    # Faces of six, five and two corners, integer coordinates.
    v = [(0, 0, 0), (2, 0, 0), (3, 1, 0), (2, 2, 1), (0, 2, 0), (-1, 1, 0)]
    f = [(0, 1, 2, 3, 4, 5), (0, 1, 2, 3, 4), (0, 1)]
    head = ("ply\nformat %s 1.0\nelement vertex 6\nproperty int x\nproperty int y\nproperty float z\n"
            "element face 3\nproperty list uchar int vertex_indices\nend_header\n"
            % ("binary_little_endian" if binary else "ascii")).encode()
    if binary:
        return (head + b"".join(struct.pack("<iif", *p) for p in v)
                + b"".join(struct.pack("<B%di" % len(t), len(t), *t) for t in f))
    return head + b"".join(b"%d %d %d\n" % p for p in v) + b"".join(
        (" ".join(str(i) for i in (len(t),) + t) + "\n").encode() for t in f)


def ply_long_polygon(n):
    # One polygon of n corners: its line is longer than 4 KB.
    head = ("ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
            "element face 1\nproperty list ushort int vertex_indices\nend_header\n" % n).encode()
    return (head + b"".join(b"%d %d 0\n" % (i, i % 7) for i in range(n))
            + (" ".join(str(i) for i in [n] + list(range(n))) + "\n").encode())


def ply_strips(binary):
    # Two strips of the cube's bottom and top, -1 between them, in one tristrips element.
    strip = [0, 1, 2, 3, -1, 4, 5, 6, 7]
    head = ("ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
            "element tristrips 1\nproperty list int int vertex_indices\nend_header\n"
            % ("binary_little_endian" if binary else "ascii", len(CUBE_V))).encode()
    if binary:
        body = b"".join(struct.pack("<fff", *p) for p in CUBE_V) + struct.pack("<%di" % (len(strip) + 1), len(strip), *strip)
    else:
        body = b"".join(b"%g %g %g\n" % p for p in CUBE_V) + (" ".join(str(i) for i in [len(strip)] + strip) + "\n").encode()
    return head + body


def stl_ascii(v, f, solids=1):
    out = ""
    per = (len(f) + solids - 1) // solids
    for s in range(solids):
        out += "solid part%d\n" % s
        for t in f[s * per:(s + 1) * per]:
            out += "facet normal 0 0 1\n outer loop\n"
            out += "".join("  vertex %g %g %g\n" % v[i] for i in t)
            out += " endloop\nendfacet\n"
        out += "endsolid part%d\n" % s
    return out.encode()


def stl_binary(v, f):
    out = b"seed".ljust(80, b" ") + struct.pack("<I", len(f))
    for t in f:
        out += struct.pack("<3f", 0, 0, 1) + b"".join(struct.pack("<3f", *v[i]) for i in t) + b"\0\0"
    return out


def obj(v, f):
    return ("".join("v %g %g %g\n" % p for p in v) + "".join("f %d %d %d\n" % (a + 1, b + 1, c + 1) for a, b, c in f)).encode()


def off(v, f, coloured=False):
    out = ("COFF\n" if coloured else "OFF\n") + "%d %d 0\n" % (len(v), len(f))
    out += "".join(("%g %g %g 255 128 0 255\n" if coloured else "%g %g %g\n") % p for p in v)
    return (out + "".join("3 %d %d %d\n" % t for t in f)).encode()


def fcs(v, f):
    out = "#Version 2.0\nShell type : GENERIC\nProjection Matrix\n"
    out += "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
    out += "Number of Vertices : %d\nNumber of Faces : %d\nHas Vertex Color : 0\nHas Face Color : 0\n" % (len(v), len(f))
    return (out + "".join("%g %g %g\n" % p for p in v) + "".join("%d %d %d\n" % t for t in f)).encode()


def ctm_raw(v, f, comment=b"seed", comment_length=None):
    out = b"OCTM" + struct.pack("<I", 5) + b"RAW\0" + struct.pack("<IIIII", len(v), len(f), 0, 0, 0)
    out += struct.pack("<I", len(comment) if comment_length is None else comment_length) + comment
    out += b"INDX" + b"".join(struct.pack("<3I", *t) for t in f)
    out += b"VERT" + b"".join(struct.pack("<3f", *p) for p in v)
    return out


def collada(count_attribute="count", count=None, index_text=None):
    tris = TETRA_F
    index_text = index_text or " ".join("%d" % i for t in tris for i in t)
    count = len(tris) if count is None else count
    positions = " ".join("%g" % c for p in TETRA_V for c in p)
    return ("""<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="12">%s</float_array>
<technique_common><accessor source="#pa" count="4" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles %s="%d"><input semantic="VERTEX" source="#v" offset="0"/><p>%s</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
""" % (positions, count_attribute, count, index_text)).encode()


def collada_transforms_seeds():
    # Transforms of a node as exporters write them, and as XML may write their text.
    def placed(transforms, extra=""):
        return collada().replace(b'<node id="n">', b'<node id="n">' + transforms.encode()).replace(
            b'<instance_geometry url="#g"/>', b'<instance_geometry url="#g"/>' + extra.encode())
    comma = collada().replace(b"<node id=\"n\">", b"<node id=\"n\"><translate sid=\"translate\">1,450607 26,647949 "
                              b"0,000000</translate><rotate sid=\"rotateZ\">0 0 1 147,423584</rotate>"
                              b"<scale sid=\"scale\">2,228725 2,228725 2,228725</scale>")
    nodes = collada().replace(b"<library_visual_scenes>", b"<library_nodes><node id=\"m\"><matrix>1 0 0 5 0 1 0 0 "
                              b"0 0 1 0 0 0 0 1</matrix><instance_geometry url=\"#g\"/></node></library_nodes>"
                              b"<library_visual_scenes>").replace(
        b'<node id="n"><instance_geometry url="#g"/></node>',
        b'<node id="n"><node id="c"><translate>0 0 1</translate><instance_node url="#m"/></node></node>')
    return {
        "tetra.dae": collada(),
        "comma.dae": comma,
        "markup.dae": placed("<translate><!-- x y z -->1 2 3</translate><scale><![CDATA[2 2 2]]></scale>"
                             "<rotate>0&#32;0&#x20;2 90</rotate><lookat>0 0 5 0 0 0 0 1 0</lookat>"),
        "extra.dae": placed("<rotate>0 0 0 45</rotate>",
                            "<extra><technique profile=\"other\"><scale>none</scale><node><skew>1</skew></node>"
                            "</technique></extra>"),
        "nodes.dae": nodes,
        "split.dae": placed("<translate>1 2 3<!-- -->4</translate>"),
        "skew.dae": placed("<skew>45 1 0 0 0 1 0</skew>"),
        "digits.dae": placed("<translate>123456789012345678901 1e39 nan</translate>"),
        "doctype.dae": b'<?xml version="1.0"?>\n<!DOCTYPE COLLADA [ <!ENTITY e "5"> <!-- > --> ]>\n'
                       + placed("<translate>&e; &lt; 0</translate>").split(b"\n", 1)[1],
    }


def dxf_faces(v, f):
    text = "0\nSECTION\n2\nENTITIES\n"
    for t in f:
        text += "0\n3DFACE\n8\n0\n" + "".join("%d\n%g\n%d\n%g\n%d\n%g\n" % (10 + k, v[i][0], 20 + k, v[i][1], 30 + k, v[i][2])
                                              for k, i in enumerate(t + (t[2],)))
    return text + "0\nENDSEC\n0\nEOF\n"


def ogre_xml(v, f, y=None):
    vertices = "".join("<vertex><position x=\"%g\" y=\"%s\" z=\"%g\"/><texcoord u=\"%g\" v=\"%g\"/></vertex>\n"
                       % (p[0], y if y is not None and i == 1 else "%g" % p[1], p[2], p[0], p[1])
                       for i, p in enumerate(v))
    faces = "".join("<face v1=\"%d\" v2=\"%d\" v3=\"%d\"/>" % t for t in f)
    return ("<mesh>\n<sharedgeometry vertexcount=\"%d\">\n<vertexbuffer positions=\"true\" texture_coords=\"1\">\n%s"
            "</vertexbuffer>\n</sharedgeometry>\n<submeshes>\n<submesh material=\"m\" usesharedvertices=\"true\" "
            "operationtype=\"triangle_list\">\n<faces count=\"%d\">%s</faces>\n</submesh>\n</submeshes>\n</mesh>\n"
            % (len(v), vertices, len(f), faces))


def cob_ascii(v, f, texture="1 1"):
    text = ("Caligari V00.01ALH             \nPolH V0.06 Id 1 Parent 0 Size 00000300\nName tet\ncenter 0 0 0\n"
            "x axis 1 0 0\ny axis 0 1 0\nz axis 0 0 1\nTransform\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
            "World Vertices %d\n" % len(v) + "".join("%g %g %g\n" % p for p in v)
            + "Texture Vertices 2\n0 0\n%s\nFaces %d\n" % (texture, len(f)))
    text += "".join("Face verts 3 flags 0 mat 0\n<%d,0> <%d,1> <%d,0> \n" % t for t in f)
    return text + "END  V1.00 Id 0 Parent 0 Size        0\n"


def assimp_seeds():
    # The first byte picks the extension in FuzzAssimp.cpp's list:
    # dae x ac raw nff smd ase 3d lwo ms3d md2 md3 mdl b3d irrmesh xgl ter 3ds fbx dxf cob mesh.xml
    raw = "".join("1 0 0 " + " ".join("%g %g %g" % TETRA_V[i] for i in t) + "\n" for t in TETRA_F)
    ac = "AC3Db\nMATERIAL \"m\" rgb 1 0 0  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0\nOBJECT world\nkids 1\n"
    ac += "OBJECT poly\nname \"t\"\nnumvert 4\n" + "".join("%g %g %g\n" % p for p in TETRA_V)
    ac += "numsurf 4\n" + "".join("SURF 0x10\nmat 0\nrefs 3\n%d 0 0\n%d 0 0\n%d 0 0\n" % t for t in TETRA_F) + "kids 0\n"
    nff = "tess 1\n" + "".join("pp 3\n" + "".join("%g %g %g 0 0 1\n" % TETRA_V[i] for i in t) for t in TETRA_F)
    x = ("xof 0303txt 0032\nMesh m {\n4;\n" + ",\n".join("%g;%g;%g;" % p for p in TETRA_V) + ";\n4;\n"
         + ",\n".join("3;%d,%d,%d;" % t for t in TETRA_F) + ";\n}\n")
    smd = "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\n"
    for t in TETRA_F:
        smd += "m.bmp\n" + "".join("0 %g %g %g 0 0 1 0 0\n" % TETRA_V[i] for i in t)
    smd += "end\n"
    return {
        "dae": b"\x00" + collada(),
        "x": b"\x01" + x.encode(),
        "ac": b"\x02" + ac.encode(),
        "raw": b"\x03" + raw.encode(),
        "nff": b"\x04" + nff.encode(),
        "smd": b"\x05" + smd.encode(),
        # The COLLADA files that broke Assimp: a count against its index list, a misspelt
        # count attribute, a stray control byte in an index list.
        "dae-count": b"\x00" + collada(count=40),
        "dae-misspelt": b"\x00" + collada(count_attribute="cuont"),
        "dae-control": b"\x00" + collada(index_text="0 2 1 0 \x01 3 0 3 2 1 2 3"),
        # A RAW file whose scene holds a null node.
        "raw-null-node": b"\x03" + b"1 0 0 0 0 0 1 0 0 0 1 0\ng b\ng c\n1 0 0 0 0 0 1 0 0 0 1 0\n",
        "dxf": b"\x13" + dxf_faces(TETRA_V, TETRA_F).encode(),
        "cob": b"\x14" + cob_ascii(TETRA_V, TETRA_F).encode(),
        "mesh.xml": b"\x15" + ogre_xml(TETRA_V, TETRA_F).encode(),
        # Files the library reads only in part, saying so in its log (or not at all, for NFF and
        # Ogre XML): cut short, a word or NaN where a number belongs, a number missing.
        "dxf-cut": b"\x13" + dxf_faces(TETRA_V, TETRA_F).encode()[:-60],
        "raw-word": b"\x03" + raw.replace("1 0 0 0 ", "1 0 0 abc ", 1).encode(),
        "raw-cut": b"\x03" + raw.encode()[:-12],
        "smd-cut": b"\x05" + smd.encode()[:smd.rfind("0 0 1 0 0 1 0 0") + 5],
        "smd-word": b"\x05" + smd.replace("0 0 0 0 0 0 1 0 0", "0 abc 0 0 0 0 1 0 0", 1).encode(),
        "ac-word": b"\x02" + ac.replace("numvert 4\n0 0 0", "numvert 4\nabc 0 0").encode(),
        "nff-short": b"\x04" + nff.replace("0 0 1\n", "0\n", 1).encode(),
        "nff-sphere": b"\x04" + b"tess 1\ns 1 2 3\nc\n0 0 0 1\n0 0 5\n",
        "mesh.xml-word": b"\x15" + ogre_xml(TETRA_V, TETRA_F, "abc").encode(),
        "cob-nan-texture": b"\x14" + cob_ascii(TETRA_V, TETRA_F, "nan 1").encode(),
    }


def assimp_checks_seeds():
    # The first byte picks the check in FuzzAssimpChecks.cpp: even NFF, odd Ogre XML.
    nff = "tess 1\n" + "".join("pp 3\n" + "".join("%g %g %g 0 0 1\n" % TETRA_V[i] for i in t) for t in TETRA_F)
    return {
        "tetra.nff": b"\x00" + nff.encode(),
        "shapes.nff": b"\x00" + b"f 1 0 0\ns 0 0 0 1\nhex 0 0 0 5 10 20\nc\n10 10 10 6\n\n-10 -10 -10 6\n"
                      b"tpp 3\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n",
        "short.nff": b"\x00" + nff.replace("0 0 1\n", "0\n", 1).encode(),
        "cut.nff": b"\x00" + b"p 3\n0 0 0\n1 0 0\n",
        "tetra.mesh.xml": b"\x01" + ogre_xml(TETRA_V, TETRA_F).encode(),
        "word.mesh.xml": b"\x01" + ogre_xml(TETRA_V, TETRA_F, "1abc").encode(),
        "comment.mesh.xml": b"\x01" + ogre_xml(TETRA_V, TETRA_F).replace("<mesh>", "<mesh><!-- <position y='x'/> -->").encode(),
    }


def vrml_seeds():
    # The first byte picks the extension in FuzzVrml.cpp's list: wrl iv x3d.
    pts = ", ".join("%g %g %g" % p for p in TETRA_V)
    idx = ", ".join("%d, %d, %d, -1" % t for t in TETRA_F)
    vrml1 = "#VRML V1.0 ascii\nSeparator {\n Coordinate3 { point [ %s ] }\n IndexedFaceSet { coordIndex [ %s ] }\n}\n" % (pts, idx)
    inventor = "#Inventor V2.1 ascii\nSeparator {\n Coordinate3 { point [ %s ] }\n IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n}\n" % pts
    shape = ("Shape { appearance Appearance { material Material { diffuseColor %s } }\n"
             " geometry IndexedFaceSet { coord %s coordIndex [ %s ] } }\n")
    vrml2 = ("#VRML V2.0 utf8\n# two shapes sharing points\nPROTO P [ field SFFloat a 1 ] { Group { } }\n"
             + shape % ("1 0 0", "DEF C Coordinate { point [ %s ] }" % pts, idx)
             + shape % ("0 0 1", "USE C", "0 1 2 3 -1")
             + "Shape { geometry Box { } }\nDEF S Script { url \"x\" }\nROUTE S.a TO S.b\n")
    own2 = "#VRML V2.0 utf8\n" + shape % ("0 1 0", "Coordinate { point [ %s ] }" % pts, "0 1 2")
    x3d = ("<?xml version=\"1.0\"?>\n<X3D><head><meta name=\"a\" content=\"b\"/></head><Scene><Transform>"
           "<Shape><Appearance><Material diffuseColor=\"0 1 0\"/></Appearance>"
           "<IndexedFaceSet coordIndex=\"%s\"><Coordinate DEF=\"C\" point=\"%s\"/></IndexedFaceSet></Shape>"
           "<Shape><IndexedFaceSet coordIndex=\"0 1 2 3\"><Coordinate USE=\"C\"/></IndexedFaceSet></Shape>"
           "<ROUTE fromNode=\"a\"/></Transform></Scene></X3D>\n") % (idx.replace(",", ""), pts)
    # Shapes the readers leave out and name, prototypes, an Inventor ResetTransform.
    unread_iv = ("#Inventor V2.1 ascii\nSeparator {\n Translation { translation 5 0 0 }\n"
                 " ResetTransform { whatToReset ( TRANSFORM | BBOX ) }\n DEF K Cube { } USE K Text3 { }\n"
                 " Coordinate3 { point [ %s ] }\n IndexedFaceSet { coordIndex [ %s ] }\n}\n") % (pts, idx)
    unread_v2 = ("#VRML V2.0 utf8\nPROTO T [ ] { Transform { children Shape { geometry Cone { } } } }\n"
                 "PROTO G [ ] { Sphere { } }\nT { } Shape { geometry G { } } Shape { geometry Box { } }\n"
                 + shape % ("1 1 0", "Coordinate { point [ %s ] }" % pts, idx))
    unread_x3d = ("<X3D><Scene><ProtoDeclare name=\"T\"><ProtoBody><Shape><Cone/></Shape></ProtoBody></ProtoDeclare>"
                  "<ProtoInstance DEF=\"I\" name=\"T\"/><ProtoInstance USE=\"I\"/>"
                  "<Shape><IndexedTriangleSet index=\"0 1 2\"/></Shape>"
                  "<Shape><IndexedFaceSet coordIndex=\"%s\"><Coordinate point=\"%s\"/></IndexedFaceSet></Shape>"
                  "</Scene></X3D>\n") % (idx.replace(",", ""), pts)
    # An Inventor face set with its points in its vertexProperty, beside a Coordinate3.
    vertex_property = ("#Inventor V2.1 ascii\nSeparator {\n Coordinate3 { point [ 9 9 9 ] }\n"
                       " IndexedFaceSet { vertexProperty DEF P VertexProperty { vertex [ %s ] } coordIndex [ %s ] }\n"
                       " IndexedFaceSet { vertexProperty USE P coordIndex [ 0, 1, 2, -1 ] }\n}\n") % (pts, idx)
    return {"vrml1.wrl": b"\x00" + vrml1.encode(), "inventor.iv": b"\x01" + inventor.encode(),
            "vrml97.wrl": b"\x00" + vrml2.encode(), "own-vrml2.wrl": b"\x00" + own2.encode(),
            "scene.x3d": b"\x02" + x3d.encode(), "unread.iv": b"\x01" + unread_iv.encode(),
            "unread.wrl": b"\x00" + unread_v2.encode(), "unread.x3d": b"\x02" + unread_x3d.encode(),
            "vertex-property.iv": b"\x01" + vertex_property.encode(),
            "inventor-2.0.iv": b"\x01" + inventor.replace("V2.1", "V2.0").encode()}
def chunk3ds(tag, body):
    return struct.pack("<HI", tag, 6 + len(body)) + body


def three_ds(v, f, name=b"tetra"):
    mesh = chunk3ds(0x4110, struct.pack("<H", len(v)) + b"".join(struct.pack("<3f", *p) for p in v))
    mesh += chunk3ds(0x4120, struct.pack("<H", len(f)) + b"".join(struct.pack("<4H", *t, 7) for t in f))
    obj = chunk3ds(0x4000, name + b"\0" + chunk3ds(0x4100, mesh))
    material = chunk3ds(0xAFFF, chunk3ds(0xA000, b"red\0") + chunk3ds(0xA020, chunk3ds(0x0011, b"\xff\x00\x00")))
    return chunk3ds(0x4D4D, chunk3ds(0x0002, struct.pack("<I", 3)) + chunk3ds(0x3D3D, material + obj))


# A header count below the points that follow, and a PTS placement that scales, turns and moves.
PCLOUD_HEADER = (b"pcloud\nformat ascii 1.0\ncomment x\nelement vertex %d\nproperty float x\nproperty float y\n"
                 b"property float z\nelement face 0\nproperty list uchar int vertex\nend_header\n")
PTS_PLACED = (b"#Version 1.0\nShell type : MEASURED\nImage File : (NONE)\nTransform Matrix\n0 2 0 0\n-2 0 0 0\n"
              b"0 0 0.5 0\n10 0 0 1\nProjection Matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\nNumber of Vertices : %d\n")


def iff(tag, body, size_format=">I"):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack(size_format, len(body)) + body + pad


def lwo2(v, f, layers=1, pointless=()):
    out = iff(b"TAGS", b"Default\0")
    for layer in range(layers):
        out += iff(b"LAYR", struct.pack(">HH3f", layer, 0, 0, 0, 0) + b"layer\0")
        if layer not in pointless:
            out += iff(b"PNTS", b"".join(struct.pack(">3f", p[0], p[2], p[1]) for p in v))
        out += iff(b"POLS", b"FACE" + b"".join(struct.pack(">HHHH", 3, *t) for t in f))
        out += iff(b"PTAG", b"SURF" + b"".join(struct.pack(">HH", i, 0) for i in range(len(f))))
    out += iff(b"SURF", b"Default\0\0" + iff(b"COLR", struct.pack(">3fH", 0.8, 0.2, 0.1, 0), ">H"))
    return iff(b"FORM", b"LWO2" + out)


def lwob(v, f):
    # A LightWave 5 object: points, surface names, polygons of (count, corners, surface).
    pols = b"".join(struct.pack(">H%dHh" % len(t), len(t), *t, 1) for t in f)
    return iff(b"FORM", b"LWOB" + iff(b"PNTS", b"".join(struct.pack(">fff", *p) for p in v))
               + iff(b"SRFS", b"Default\0") + iff(b"POLS", pols))


def lwo2_two_lists():
    # One layer of two point lists, each with the polygons that count its points from 0.
    lists = b""
    for shift in (0, 5):
        lists += iff(b"PNTS", b"".join(struct.pack(">3f", p[0] + shift, p[2], p[1]) for p in TETRA_V))
        lists += iff(b"POLS", b"FACE" + b"".join(struct.pack(">HHHH", 3, *t) for t in TETRA_F))
    return iff(b"FORM", b"LWO2" + iff(b"LAYR", struct.pack(">HH3f", 0, 0, 0, 0, 0) + b"layer\0") + lists)


def lwo2_polygons_first():
    out = iff(b"LAYR", struct.pack(">HH3f", 0, 0, 0, 0, 0) + b"layer\0")
    out += iff(b"POLS", b"FACE" + b"".join(struct.pack(">HHHH", 3, *t) for t in TETRA_F))
    out += iff(b"PNTS", b"".join(struct.pack(">3f", *p) for p in TETRA_V))
    return iff(b"FORM", b"LWO2" + out)


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def collada_points():
    positions = " ".join("%g" % c for p in CUBE_V for c in p)
    return ("""<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="24">%s</float_array>
<technique_common><accessor source="#pa" count="8" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
</mesh></geometry></library_geometries>
</COLLADA>
""" % positions).encode()


def ply_mixed_line_ends(data):
    head, body = data.split(b"end_header\n", 1)
    return head.replace(b"\n", b"\r\n").replace(b"ply\r\n", b"ply\r", 1) + b"end_header\r\n" + body


def collada_polylist():
    return collada().replace(b"<triangles count=\"4\">", b"<polylist count=\"4\">").replace(
        b"</p></triangles>", b"</p></polylist>").replace(b"<p>", b"<vcount>3 3 3 3</vcount><p>")


def vtk_ascii(v, f, extra=""):
    out = "# vtk DataFile Version 3.0\nseed\nASCII\nDATASET POLYDATA\nPOINTS %d float\n" % len(v)
    out += "".join("%g %g %g\n" % p for p in v)
    out += "POLYGONS %d %d\n" % (len(f), 4 * len(f)) + "".join("3 %d %d %d\n" % t for t in f)
    return (out + extra).encode()


def vtk_binary(v, f):
    out = b"# vtk DataFile Version 3.0\nseed\nBINARY\nDATASET POLYDATA\nPOINTS %d float\n" % len(v)
    out += b"".join(struct.pack(">3f", *p) for p in v)
    out += b"\nPOLYGONS %d %d\n" % (len(f), 4 * len(f)) + b"".join(struct.pack(">4i", 3, *t) for t in f)
    return out + b"\n"


def vtk_seeds():
    point_data = "POINT_DATA 4\nSCALARS s float 1\nLOOKUP_TABLE default\n0 1 2 3\nNORMALS n float\n" + \
        "".join("%g %g %g\n" % p for p in TETRA_V)
    strips = ("# vtk DataFile Version 2.0\nstrip\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n0 0 0 1 0 0 0 1 0 1 1 0\n"
              "TRIANGLE_STRIPS 1 5\n4 0 1 2 3\n").encode()
    grid = ("# vtk DataFile Version 2.0\ngrid\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 4 float\n0 0 0 1 0 0 0 1 0 0 0 1\n"
            "CELLS 1 5\n4 0 1 2 3\nCELL_TYPES 1\n10\n").encode()
    # Found by fuzz_vtk: a second DATASET after a TRIANGLE_STRIPS list cut short made VTK's own
    # reading of polygon data read through a null pointer; the helper now stops at the list it
    # cannot read and refuses the file.
    known_crash = base64.b64decode("IyB2dGsgRGF0YUZpbGUgVmVyc2lvbiAyLjAKc3RyaXAKQVNDSUkKREFUQVNFVCBQT0xZREFUQQpQT0lOVFMgNCBmbG9hdAowIDAgMCAxIDAgMCAwIDEgMCAxIDEgMApUUklBTkdMRV9TVFJJUFMgMSA1CjQgSQpEQVRBU0VUIFBPTFlEQVRBClBPSU5UUyA0MCAxIDIgMwo=")
    return {"known-crash.vtk": known_crash,
            "tetra.vtk": vtk_ascii(TETRA_V, TETRA_F), "cube.vtk": vtk_ascii(CUBE_V, CUBE_F),
            "data.vtk": vtk_ascii(TETRA_V, TETRA_F, point_data), "binary.vtk": vtk_binary(TETRA_V, TETRA_F),
            "strips.vtk": strips, "grid.vtk": grid,
            # Strips beside polygons, a polyline, vertex cells, every kind of cell, and points alone.
            "polygon-and-strip.vtk": vtk_cells("POLYGONS 1 4\n3 1 0 3\nTRIANGLE_STRIPS 1 7\n6 1 0 3 2 5 4\n"),
            "polyline.vtk": vtk_cells("LINES 1 7\n6 0 1 2 3 4 5\n"),
            "vertices.vtk": vtk_cells("VERTICES 2 4\n1 0\n1 5\n"),
            "every-cell.vtk": vtk_cells("VERTICES 1 2\n1 0\nLINES 2 6\n2 0 1\n2 2 3\nPOLYGONS 1 4\n3 1 0 3\n"
                                        "TRIANGLE_STRIPS 1 5\n4 3 2 5 4\n"),
            "points.vtk": vtk_cells(""),
            # Damaged files the helper refuses, and cells it leaves out: a value VTK cannot read,
            # files cut short, lists whose counts do not add up, cells naming points the file has
            # not, and polygons and strips that make no face.
            "nan.vtk": vtk_ascii([(0, 0, 0), (1, 0, 0), (float("nan"), 1, 0)], [(0, 1, 2)]),
            "past-float.vtk": vtk_ascii([(0, 0, 0), (1, 0, 0), (1e39, 1, 0)], [(0, 1, 2)]),
            "cut-points.vtk": vtk_binary(CUBE_V, CUBE_F)[:120],
            "cut-polygons.vtk": vtk_binary(CUBE_V, CUBE_F)[:-20],
            "count-one-short.vtk": vtk_cells("POLYGONS 1 4\n3 1 0 3\n3 3 2 5\n"),
            "count-not-list.vtk": vtk_cells("POLYGONS 1 8\n3 1 0 3\n3 3 2 5\n"),
            "corners-past-list.vtk": vtk_cells("TRIANGLE_STRIPS 1 5\n6 1 0 3 2\n"),
            "negative-corners.vtk": vtk_cells("POLYGONS 2 8\n-3 1 0 3\n3 3 2 5\n"),
            "strip-names-none.vtk": vtk_cells("TRIANGLE_STRIPS 1 7\n6 1 0 3 2 5 9\n"),
            "short-cells.vtk": vtk_cells("POLYGONS 2 7\n2 0 1\n3 1 0 3\nTRIANGLE_STRIPS 1 3\n2 4 5\n"),
            "hexagon.vtk": ("# vtk DataFile Version 3.0\nhexagon\nASCII\nDATASET POLYDATA\nPOINTS 6 float\n"
                            "0 0 0\n4 0 0\n4 3 0\n2 1 0\n0 3 0\n-1 1.5 0\nPOLYGONS 1 7\n6 0 1 2 3 4 5\n").encode(),
            "cloud-of-vertices.vtk": vtk_cells("VERTICES 6 12\n1 0\n1 1\n1 2\n1 3\n1 4\n1 5\n"),
            "one-point.vtk": ("# vtk DataFile Version 3.0\npoint\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n"
                              "1 2 3\n").encode(),
            "binary-51.vtk": vtk_binary_51(TETRA_V, TETRA_F),
            # Attribute data of every block, METADATA, and the damaged forms the helper refuses or leaves out.
            "attributes.vtk": vtk_cells(
                "POLYGONS 1 4\n3 1 0 3\nPOINT_DATA 6\nCOLOR_SCALARS Colors 3\n" + "1 0 0\n" * 6 +
                "SCALARS s float 1\nLOOKUP_TABLE t\n" + "0.5 " * 6 + "\nLOOKUP_TABLE t 2\n0 0 0 1 1 1 1 1\n"
                "VECTORS v float\n" + "0 0 1 " * 6 + "\nTEXTURE_COORDINATES tc 2 float\n" + "0 1 " * 6 +
                "\nTENSORS t float\n" + "1 0 0 0 1 0 0 0 1\n" * 6 + "GLOBAL_IDS g int\n0 1 2 3 4 5\n"
                "FIELD FieldData 2\nf 2 6 double\n" + "1 2 " * 6 + "\nnames 1 6 string\na\nb\nc\nd\ne\nf\n"
                "CELL_DATA 1\nNORMALS cn float\n0 0 1\nPEDIGREE_IDS p int\n7\n"),
            "metadata.vtk": vtk_cells(
                "METADATA\nCOMPONENT_NAMES\nx\ny\nz\nINFORMATION 1\nNAME L2_NORM_RANGE LOCATION vtkDataArray\n"
                "DATA 2 0 2.23607\n\nPOLYGONS 1 4\n3 1 0 3\n"),
            "field-of-dataset.vtk": ("# vtk DataFile Version 3.0\nfield\nASCII\nDATASET POLYDATA\n"
                                     "FIELD FieldData 1\nf 4 1 float\n1 2 3 4\n").encode() + vtk_cells(
                                         "POLYGONS 1 4\n3 1 0 3\n")[len(b"# vtk DataFile Version 3.0\ncells\n"
                                                                          b"ASCII\nDATASET POLYDATA\n"):],
            "field-wraps.vtk": vtk_cells("POLYGONS 1 4\n3 1 0 3\nPOINT_DATA 6\nFIELD FieldData 1\n"
                                         "f 4 4611686018427387905 float\n" + "1 " * 40 + "\n"),
            "normals-nan.vtk": vtk_cells("POLYGONS 1 4\n3 1 0 3\nPOINT_DATA 6\nNORMALS n float\n"
                                         "0 0 1 0 0 1 nan 0 1 0 0 1 0 0 1 0 0 1\n"),
            "metadata-swallows.vtk": vtk_cells(
                "METADATA\nINFORMATION 2\nNAME L2_NORM_RANGE LOCATION vtkDataArray\nDATA 2 0 1\n"
                "POLYGONS 1 4\n3 1 0 3\n"),
            "offsets-double.vtk": vtk_binary_51(TETRA_V, TETRA_F).replace(b"OFFSETS vtktypeint64",
                                                                          b"OFFSETS double")}


def vtk_binary_51(v, f):
    """The 5.1 layout: offsets and connectivity of 64-bit integers, big-endian."""
    out = b"# vtk DataFile Version 5.1\nseed\nBINARY\nDATASET POLYDATA\nPOINTS %d float\n" % len(v)
    out += b"".join(struct.pack(">3f", *p) for p in v)
    out += b"\nPOLYGONS %d %d\nOFFSETS vtktypeint64\n" % (len(f) + 1, 3 * len(f))
    out += b"".join(struct.pack(">q", 3 * i) for i in range(len(f) + 1))
    out += b"\nCONNECTIVITY vtktypeint64\n" + b"".join(struct.pack(">3q", *t) for t in f)
    return out + b"\n"


def vtk_cells(cells):
    """Two rows of three points and the given cells."""
    return ("# vtk DataFile Version 3.0\ncells\nASCII\nDATASET POLYDATA\nPOINTS 6 float\n"
            "0 0 0\n0 1 0\n1 0 0\n1 1 0\n2 0 0\n2 1 0\n" + cells).encode()


def dicom_element(group, element, vr, value):
    if vr in (b"OB", b"OW", b"SQ", b"UN", b"UT"):
        return struct.pack("<HH", group, element) + vr + b"\0\0" + struct.pack("<I", len(value)) + value
    return struct.pack("<HH", group, element) + vr + struct.pack("<H", len(value)) + value


def dicom_text(text):
    return text + (b" " if len(text) % 2 else b"")


def dicom_slice(z, size=8, radius=3.0):
    # One 16-bit slice of a ball: bright inside, dark outside.
    pixels = b""
    for y in range(size):
        for x in range(size):
            d = ((x - size / 2) ** 2 + (y - size / 2) ** 2 + (z - size / 2) ** 2) ** 0.5
            pixels += struct.pack("<H", 200 if d < radius else 0)
    syntax = b"1.2.840.10008.1.2.1\0"
    meta = dicom_element(0x0002, 0x0010, b"UI", syntax)
    out = b"\0" * 128 + b"DICM" + dicom_element(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta))) + meta
    out += dicom_element(0x0008, 0x0060, b"CS", dicom_text(b"CT"))
    out += dicom_element(0x0020, 0x0013, b"IS", dicom_text(b"%d" % (z + 1)))
    out += dicom_element(0x0020, 0x0032, b"DS", dicom_text(b"0\\0\\%d" % z))
    out += dicom_element(0x0028, 0x0002, b"US", struct.pack("<H", 1))
    out += dicom_element(0x0028, 0x0004, b"CS", dicom_text(b"MONOCHROME2"))
    out += dicom_element(0x0028, 0x0010, b"US", struct.pack("<H", size))
    out += dicom_element(0x0028, 0x0011, b"US", struct.pack("<H", size))
    out += dicom_element(0x0028, 0x0030, b"DS", dicom_text(b"1\\1"))
    out += dicom_element(0x0028, 0x0100, b"US", struct.pack("<H", 16))
    out += dicom_element(0x0028, 0x0101, b"US", struct.pack("<H", 16))
    out += dicom_element(0x0028, 0x0102, b"US", struct.pack("<H", 15))
    out += dicom_element(0x0028, 0x0103, b"US", struct.pack("<H", 0))
    return out + dicom_element(0x7FE0, 0x0010, b"OW", pixels)


def dicom_seeds():
    # FuzzDicom.cpp cuts its input into slice files at each "SLICE---".
    ball = b"SLICE---".join(dicom_slice(z) for z in range(1, 7))
    # Found by fuzz_dicom: an element length far beyond the file makes VTK's DICOM parser
    # allocate and clear gigabytes; the import helper's memory limit now stops it.
    known_exhaustion = base64.b64decode("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAYAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABESUNNAgAAAFVMBAAcAAAAAgAQAFVJFAAxLjIuODQwLjEwMDA4LjEuMi4xAAgAYABDUwIAQ1QgABMAT05PQ0hST01FMiAoABAAVVMCAAgAKAARAFVTAgAIACgAMABEUwQAMVwxICgAAAFVUwIAEAAoAAEBVVMCABAAKAACAVVTAgAPACgAAwFVUwIAAADgfxAAT1cIAIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAADIAMgAyADIAMgAAAAAAAAAyADIAMgAyADIAAAAAAAAAMgAyADIAMgAyAAAAAAAAADIAMgAyADIAMgAAAAAAAAAyADIAMgAAAAAAAAAyADIAMgAyADIAAAAAAAAAMgAyADIAMgAyAAAAAAAAADIAMgAyADIAMgAAAAAAAAAAAAAAAAAAAAAAAAA")
    return {"known-exhaustion.dcm": known_exhaustion, "ball.dcm": ball, "one.dcm": dicom_slice(4), "two.dcm": dicom_slice(3) + b"SLICE---" + dicom_slice(4)}


def png(width, height, rows, colour_type=2):
    def part(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + part(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
            + part(b"IDAT", zlib.compress(raw)) + part(b"IEND", b""))


def bmp(width, height, pixel):
    row = b"".join(pixel(x, y) for y in [0] for x in range(width))
    stride = (3 * width + 3) // 4 * 4
    body = b"".join((b"".join(pixel(x, y) for x in range(width))).ljust(stride, b"\0") for y in range(height))
    del row
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(body), 0, 0, 14 + len(header)) + header + body


def rle_bmp(width, height, bits, rows):
    # RLE8 or RLE4 with a grey palette; rows (bytes of RLE codes each, from the bottom) as given.
    levels = 16 if bits == 4 else 256
    palette = b"".join(bytes((i * 255 // (levels - 1),) * 3 + (0,)) for i in range(levels))
    body = b"".join(rows) + b"\0\1"
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 2 if bits == 4 else 1, len(body), 2835, 2835,
                         levels, 0)
    offset = 14 + len(header) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + header + palette + body


def tiff_grey(width, height, pixels):
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, height), (279, 4, 1, len(pixels))]
    ifd_at = 8 + len(pixels) + (len(pixels) % 2)
    out = b"II*\0" + struct.pack("<I", ifd_at) + pixels + b"\0" * (len(pixels) % 2)
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        out += struct.pack("<HHI", tag, kind, count) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    return out + struct.pack("<I", 0)


def sun_raster_grey(width, height, pixels):
    # 8 bits, no colour map; rows padded to 16 bits.
    stride = width + (width & 1)
    rows = b"".join(pixels[y * width:(y + 1) * width].ljust(stride, b"\0") for y in range(height))
    return struct.pack(">8I", 0x59A66A95, width, height, 8, len(rows), 1, 0, 0) + rows


# Huffman tables as (code lengths 1..16, symbols): the standard DC table of luminance (categories 0
# to 11), and one of the end-of-block symbol alone, which is all a block of no AC coefficients needs.
JPEG_DC_TABLE = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
JPEG_EOB_TABLE = ([1] + [0] * 15, [0])


def jpeg_codes(table):
    lengths, symbols = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(lengths[length - 1]):
            codes[symbols[k]] = (code, length)
            code, k = code + 1, k + 1
        code <<= 1
    return codes


class JpegBits:
    # Entropy-coded data: a 0xFF byte is followed by 0x00; the last byte is filled with ones.
    def __init__(self):
        self.out, self.bits, self.count = bytearray(), 0, 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.bits, self.count = (self.bits << 1) | ((value >> i) & 1), self.count + 1
            if self.count == 8:
                self.out.append(self.bits)
                if self.bits == 0xFF:
                    self.out.append(0)
                self.bits, self.count = 0, 0

    def flush(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        data, self.out = bytes(self.out), bytearray()
        return data


def jpeg(width, height, pixel, components=3, progressive=False, restart=0):
    # A JPEG of DC coefficients only (each 8 x 8 block one shade), which is all a seed needs: the
    # markers, segments and scans of a baseline or progressive file, and restart markers.
    def segment(code, body):
        return bytes((0xFF, code)) + struct.pack(">H", len(body) + 2) + body

    across, down = (width + 7) // 8, (height + 7) // 8
    def level(c, bx, by):
        # The block's mean as the quantized DC coefficient (table of 8s: the DC of a block is 8 x its mean).
        values = []
        for y in range(by * 8, min(by * 8 + 8, height)):
            for x in range(bx * 8, min(bx * 8 + 8, width)):
                r, g, b = pixel(x, y)
                values.append((0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                               128 + 0.5 * r - 0.418688 * g - 0.081312 * b)[c])
        return int(round(sum(values) / len(values))) - 128

    dc, eob = jpeg_codes(JPEG_DC_TABLE), jpeg_codes(JPEG_EOB_TABLE)
    def put_dc(bits, diff):
        size = abs(diff).bit_length()
        bits.put(*dc[size])
        if size:
            bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)

    out = b"\xff\xd8" + segment(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
    out += segment(0xDB, b"\0" + bytes([8] * 64))
    out += segment(0xC2 if progressive else 0xC0, struct.pack(">BHHB", 8, height, width, components)
                   + b"".join(bytes((c + 1, 0x11, 0)) for c in range(components)))
    for kind, (lengths, symbols) in ((0x00, JPEG_DC_TABLE), (0x10, JPEG_EOB_TABLE)):
        out += segment(0xC4, bytes([kind] + lengths + symbols))
    if restart:
        out += segment(0xDD, struct.pack(">H", restart))
    scan = lambda cs, ss, se: segment(0xDA, bytes([len(cs)]) + b"".join(bytes((c + 1, 0)) for c in cs)
                                      + bytes((ss, se, 0)))
    # The first scan: every component interleaved, block by block (DC and, baseline, the end of block).
    out += scan(range(components), 0, 0 if progressive else 63)
    bits, previous = JpegBits(), [0] * components
    for mcu, (by, bx) in enumerate((by, bx) for by in range(down) for bx in range(across)):
        if restart and mcu and mcu % restart == 0:
            out += bits.flush() + bytes((0xFF, 0xD0 + (mcu // restart - 1) % 8))
            previous = [0] * components
        for c in range(components):
            value = level(c, bx, by)
            put_dc(bits, value - previous[c])
            previous[c] = value
            if not progressive:
                bits.put(*eob[0])
    out += bits.flush()
    # Progressive: the AC coefficients of each component in a scan of its own, each block an end of block.
    for c in range(components if progressive else 0):
        out += scan([c], 1, 63)
        for _ in range(across * down):
            bits.put(*eob[0])
        out += bits.flush()
    return out + b"\xff\xd9"


def picture_seeds():
    # The first byte picks the extension in FuzzPicture.cpp's list:
    # png bmp pgm ppm tif jpg pbm ras jp2 sr
    w, h = 6, 5
    shade = lambda x, y: (x * 40 + y * 10) % 256
    grey = bytes(shade(x, y) for y in range(h) for x in range(w))
    colour_rows = [b"".join(bytes((shade(x, y), 255 - shade(x, y), 80)) for x in range(w)) for y in range(h)]
    return {
        "colour.png": b"\x00" + png(w, h, colour_rows),
        "grey.png": b"\x00" + png(w, h, [grey[y * w:(y + 1) * w] for y in range(h)], 0),
        "colour.bmp": b"\x01" + bmp(w, h, lambda x, y: bytes((80, 255 - shade(x, y), shade(x, y)))),
        # Rows padded to 8 pixels as ImageMagick pads them, an absolute stretch, a move, no end of line.
        "rle8.bmp": b"\x01" + rle_bmp(w, h, 8, [b"\x03\x10\x05\x20\0\0", b"\0\x03\x01\x02\x03\0\x03\x40\0\0",
                                            b"\x06\x50", b"\x03\x60\x03\x61\0\0", b"\0\x02\x02\0\x04\x70"]),
        "rle4.bmp": b"\x01" + rle_bmp(w, h, 4, [b"\x07\x12\0\0", b"\0\x03\x12\x30\x03\x44\0\0",
                                            b"\x06\x56\0\0", b"\x06\x78\0\0", b"\x06\x9a\0\0"]),
        "grey.pgm": b"\x02" + b"P5\n%d %d\n255\n" % (w, h) + grey,
        "ascii.pgm": b"\x02" + b"P2\n%d %d\n255\n" % (w, h) + b" ".join(b"%d" % g for g in grey) + b"\n",
        "colour.ppm": b"\x03" + b"P6\n%d %d\n255\n" % (w, h) + b"".join(colour_rows),
        "grey.tif": b"\x04" + tiff_grey(w, h, grey),
        "bits.pbm": b"\x06" + b"P4\n8 2\n\xa5\x5a",
        "grey.ras": b"\x07" + sun_raster_grey(w, h, grey),
    }


def jpeg_seeds():
    # jpg is the sixth of FuzzPicture.cpp's extensions. Whole JPEGs of each kind, and cut short: at
    # half, in the scans of a progressive one, and one byte short of the end-of-image marker; bytes
    # of the scan lost (zeroed) or written twice, which the decoder warns of; a comment of length 0
    # and an unknown marker in place of the end, which it reads past.
    colour = lambda x, y: ((x * 12) % 256, (y * 20) % 256, 200 - x * 5)
    grey = lambda x, y: ((x * 9 + y * 4) % 256,) * 3
    baseline = jpeg(20, 12, colour)
    progressive = jpeg(20, 12, colour, progressive=True)
    restarts = jpeg(20, 12, colour, restart=2)
    scan = baseline.rindex(b"\xff\xda")
    data = scan + 2 + struct.unpack(">H", baseline[scan + 2:scan + 4])[0]
    return {
        "colour.jpg": baseline,
        "grey.jpg": jpeg(20, 12, grey, components=1),
        "progressive.jpg": progressive,
        "restarts.jpg": restarts,
        "bytes-after-the-end.jpg": baseline + b"junk\xff\xd8\xff\xd9",
        "cut-at-half.jpg": baseline[:len(baseline) // 2],
        "cut-in-its-scan.jpg": baseline[:(data + len(baseline) - 2) // 2],
        "restarts-cut.jpg": restarts[:restarts.index(b"\xff\xd0") + 3],
        "progressive-cut.jpg": progressive[:len(progressive) * 9 // 10],
        "one-byte-short.jpg": baseline[:-1],
        "scan-bytes-lost.jpg": baseline[:data + 2] + bytes(4) + baseline[data + 6:],
        "scan-bytes-twice.jpg": baseline[:data + 6] + baseline[data + 2:],
        "comment-of-length-0.jpg": baseline[:2] + b"\xff\xfe\x00\x00" + baseline[2:],
        "unknown-marker-at-the-end.jpg": baseline[:-1] + b"\x87",
    }


SETTINGS = """/home/u/a.ply
/home/u/b.stl
vertex normal length : 0.05
face normal length : 0.05
dot size : 2
point size : 1
3d axis size : 1
grid size : 10
grid length : 100
animation speed : 0.5
zoom speed : 0.00667
spin speed : 1
pan speed : 0.01
image to mesh resolution : 1
Background Color Top : 0.2 0.3 0.4
Background Color Bottom : 0.9 0.9 0.9
is animate on : 0
is edges on : 1
is smooth on : 1
"""


def seeds():
    return {
        "ply": {"cube.ply": ply_ascii(CUBE_V, CUBE_F), "colour.ply": ply_ascii(TETRA_V, TETRA_F, "uchar"),
                "float-colour.ply": ply_ascii(TETRA_V, TETRA_F, "float"), "le.ply": ply_binary(CUBE_V, CUBE_F),
                "be.ply": ply_binary(TETRA_V, TETRA_F, ">"), "extras.ply": ply_two_extras(),
                "polygons.ply": ply_polygons(False), "polygons-le.ply": ply_polygons(True),
                # The face element's list left in the vertex element, whose lines lack it.
                "vertex-list.ply": ply_ascii(TETRA_V, []).replace(b"element face 0\n", b""),
                "strips.ply": ply_strips(False), "strips-le.ply": ply_strips(True),
                # Old Mac line ends (CR alone), and a polygon whose line is longer than 4 KB.
                "cr.ply": ply_ascii(TETRA_V, TETRA_F).replace(b"\n", b"\r"),
                "long-line.ply": ply_long_polygon(1200),
                # A binary header whose first line ends in a CR alone and the others in CR LF.
                "mixed-ends-le.ply": ply_mixed_line_ends(ply_binary(TETRA_V, TETRA_F))},
        "stl": {"ascii.stl": stl_ascii(CUBE_V, CUBE_F), "two-solids.stl": stl_ascii(TETRA_V, TETRA_F, 2),
                "binary.stl": stl_binary(TETRA_V, TETRA_F),
                # Cut right after the last "endfacet", keywords in capitals, a binary file counting 0 facets.
                "cut-at-endfacet.stl": stl_ascii(TETRA_V, TETRA_F).rsplit(b"endsolid", 1)[0].rstrip(),
                "capitals.stl": stl_ascii(TETRA_V, TETRA_F).upper(),
                "count-0.stl": stl_binary(TETRA_V, TETRA_F)[:80] + b"\0\0\0\0" + stl_binary(TETRA_V, TETRA_F)[84:]},
        "obj": {"cube.obj": obj(CUBE_V, CUBE_F), "quad.obj": b"v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1/1 2/2 3/3 4/4\n",
                "mtl.obj": b"mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n",
                "continued.obj": b"v 0 0 \\\n 5\nv 1 0 0\r\nv 0 1 0\nvp 0.5 0.5\nf 1 2 \\\r\n 3\n",
                "continued-mtl.obj": b"mtllib m.mtl\nv 0 0 \\\n 5\nv 1 0 0\nv 0 1 0\nf 1 \\\n 2 3\n",
                "bare-face.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf\nf 1 2 3\n", "utf16.obj": utf16(obj(TETRA_V, TETRA_F).decode()),
                "comment-backslash.obj": b"# from C:\\models\\\n" + obj(TETRA_V, TETRA_F),
                "comment-backslash-mtl.obj": b"mtllib m.mtl\n# C:\\\n\n" + obj(TETRA_V, TETRA_F),
                "lines.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3 1\np 2\n",
                "cr.obj": obj(TETRA_V, TETRA_F).replace(b"\n", b"\r"),
                # Relative corners, x y z w, a "vt" of one number, unknown statements, a DOS end-of-file byte.
                "relative-w.obj": b"v 0 0 0 2\nv 2 0 0 2\nv 0 2 0\nvt 0.5\nf -3 -2/1 -1\nL 1\n\x01\n\xe9\nvx 1\r\n\x1a",
                "relative-w-mtl.obj": b"mtllib m.mtl\nv 0 0 0 2\nv 2 0 0 2\nv 0 2 0\nf -3 -2 -1\nL 1\nvx 1\r\n\x1a",
                "mtllib-folder.obj": b"mtllib .\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5\nf 1/1 2/1 3/1\n"},
        "off": {"tetra.off": b"\x00" + off(TETRA_V, TETRA_F), "cube.coff": b"\x01" + off(CUBE_V, CUBE_F, True),
                # Comments anywhere, faces of 2, 1 and 0 corners, vertices without faces.
                "comments.off": b"\x00# made by hand\nOFF # counts\n# next\n4 5 0\n# vertices\n0 0 0\n1 0 0 # x\n0 1 0\n"
                                b"0 0 1\n3 0 1 2\n2 0 3\n1 2\n0\n4 0 1 3 2\n",
                "cloud.coff": b"\x01" + off(TETRA_V, [], True),
                # The keyword's prefixes with the counts on its line, glued comments, colours of 0..1.
                "prefixes.off": b"\x00CN4OFF 3 1 0\n0 0 0 1 0 0 1 0.5 0.5 0.5 1\n2 0 0 2 0 0 1 1 0 0 1\n"
                                b"0 1 0 1 0 0 1 0 1 0 1\n3 0 1 2#red\n",
                "texture.off": b"\x00stoff\n3 1 0\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n3 0 1 2\n",
                "dimension.off": b"\x00nOFF 3 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3#c\n0 1 2\n",
                "cr.off": b"\x00" + off(TETRA_V, TETRA_F).replace(b"\n", b"\r"),
                "mixed-colours.coff": b"\x01COFF\n3 1 0\n0 0 0 255 0 0\n1 0 0 0 0.5 0\n0 1 0 0 0 1\n3 0 1 2\n"},
        "pointcloud": {"a.xyz": b"\x00" + b"".join(b"%g %g %g\n" % p for p in CUBE_V),
                       "a.asc": b"\x01" + b"".join(b"%g %g %g\n" % p for p in CUBE_V),
                       "a.pcloud": b"\x02" + b"".join(b"%g %g %g 255 0 0\n" % p for p in CUBE_V),
                       "a.pts": b"\x03" + b"8\n" + b"".join(b"%g %g %g 0 10 20 30\n" % p for p in CUBE_V),
                       "counted.pcloud": b"\x02" + PCLOUD_HEADER % 6 + b"".join(b"%g %g %g\n" % p for p in CUBE_V),
                       "placed.pts": b"\x03" + PTS_PLACED % 6 + b"".join(b"%g %g %g\n" % p for p in CUBE_V),
                       "normals.xyz": b"\x00" + b"".join(b"%g %g %g 0 0 1\n" % p for p in CUBE_V),
                       "uncounted.pts": b"\x03" + b"".join(b"%g %g %g\n" % p for p in CUBE_V),
                       "cr.xyz": b"\x00" + b"".join(b"%g %g %g\r" % p for p in CUBE_V)},
        "fcs": {"cube.fcs": fcs(CUBE_V, CUBE_F), "short.fcs": b"Number of Vertices : 0\nNumber of Faces : 2\n"},
        "ctm": {"tetra.ctm": ctm_raw(TETRA_V, TETRA_F), "comment.ctm": ctm_raw(TETRA_V, TETRA_F, b"x", 0xFFFFFFFF),
                "eleven.ctm": b"OCTM\x05\x00\x00\x00MG2"},
        "assimp": assimp_seeds(),
        "vrml": vrml_seeds(),
        "settings": {"settings.ini": SETTINGS.encode()},
        "gcode": {"path.txt": gcode(3), "split.txt": gcode(2).replace(b"  ", b"\n", 3),
                  "short.txt": gcode(3)[:-40]},
        "3ds": {"tetra.3ds": three_ds(TETRA_V, TETRA_F), "cube.3ds": three_ds(CUBE_V, CUBE_F, b"cube"),
                # The main chunk made to fit a file cut short: its inner chunks run past their ends.
                "inner-past.3ds": (lambda b: struct.pack("<HI", 0x4D4D, len(b) - 20) + b[6:-20])(three_ds(CUBE_V, CUBE_F))},
        "lwo": {"tetra.lwo": lwo2(TETRA_V, TETRA_F), "two-layers.lwo": lwo2(CUBE_V, CUBE_F, 2),
                "pointless-layer.lwo": lwo2(CUBE_V, CUBE_F, 2, pointless=(1,)), "two-lists.lwo": lwo2_two_lists(),
                "polygons-first.lwo": lwo2_polygons_first(), "lightwave5.lwo": lwob(TETRA_V, TETRA_F)},
        "collada": {"tetra.dae": collada(), "points.dae": collada_points(), "polylist.dae": collada_polylist(),
                    "count.dae": collada(count=40), "control.dae": collada(index_text="0 2 1 0 \x01 3 0 3 2 1 2 3"),
                    "cameras.dae": b"<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_cameras><camera id=\"c\"/>"
                                   b"</library_cameras></COLLADA>\n",
                    "utf16.dae": utf16(collada().decode())},
        "collada-transforms": collada_transforms_seeds(),
        "assimp-checks": assimp_checks_seeds(),
        "vtk": vtk_seeds(),
        "vtk-parser": vtk_seeds(),
        "dicom": dicom_seeds(),
        "picture": {**picture_seeds(), **{name: b"\x05" + data for name, data in jpeg_seeds().items()}},
    }


def gcode(records):
    head = b"# G-Code\n# Total points %d\n# Created by seed\n# Author: seed\n# .........\n# End_header\n" % records
    lines = b"".join(b"%f %f %f  %f %f %f  %f %f %f  %f %f %f  %f %f %f\n" % tuple(i * 10 + k * 0.5 for k in range(15))
                     for i in range(records))
    return head + lines


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz-corpus"
    for target, files in seeds().items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, "seed-" + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
