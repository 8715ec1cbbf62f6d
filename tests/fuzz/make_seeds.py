#!/usr/bin/python3
"""Seeds for the ZIP and Deflate64 fuzz targets, from the zips fixtures:
   make_seeds.py FIXTURES_DIR/zips OUTDIR  (writes OUTDIR/zip_fuzz, OUTDIR/deflate64_fuzz)"""
import os, struct, sys, zlib

src, out = sys.argv[1], sys.argv[2]
zips, raw = os.path.join(out, "zip_fuzz"), os.path.join(out, "deflate64_fuzz")
os.makedirs(zips, exist_ok=True)
os.makedirs(raw, exist_ok=True)

def members(archive):
    """(method, compressed data) of each member, found through the directory."""
    b = open(archive, "rb").read()
    end = b.rfind(b"PK\x05\x06")
    size, offset = struct.unpack_from("<II", b, end + 12)
    pos = offset
    while pos < offset + size:
        method, = struct.unpack_from("<H", b, pos + 10)
        csize, = struct.unpack_from("<I", b, pos + 20)
        nlen, xlen, clen = struct.unpack_from("<HHH", b, pos + 28)
        local, = struct.unpack_from("<I", b, pos + 42)
        lnlen, lxlen = struct.unpack_from("<HH", b, local + 26)
        start = local + 30 + lnlen + lxlen
        yield method, b[start:start + csize]
        pos += 46 + nlen + xlen + clen

for name in ("small-stored.zip", "small-deflate.zip", "small-deflate64.zip", "len285.zip"):
    data = open(os.path.join(src, name), "rb").read()
    open(os.path.join(zips, name), "wb").write(data)
    for i, (method, body) in enumerate(members(os.path.join(src, name))):
        if method in (8, 9):
            open(os.path.join(raw, "%s-%d" % (name, i)), "wb").write(bytes([i * 37 % 256]) + body[:200000])

notes = open(os.path.join(src, "notes.txt"), "rb").read()
for level, strategy in ((1, 0), (9, 0), (9, zlib.Z_FIXED), (6, zlib.Z_RLE), (0, 0)):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    open(os.path.join(raw, "zlib-%d-%d" % (level, strategy)), "wb").write(
        bytes([level]) + c.compress(notes * 4) + c.flush())
