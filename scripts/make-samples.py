#!/usr/bin/python3
"""Renders overlapping flat-film views of a real landscape photograph, as a
camera turning about a vertical axis would take them, with small exposure
differences and vertical jitter; writes them as JPEG with a JSON file of the
truth (focal length, offsets between neighbours, gains).

The photograph is taken as the unrolled cylinder of radius f (pixels): a view
centred at cylinder column c sees, at its pixel (u, v) from its centre, the
cylinder point x = c + f * atan(u / f), y = cy + v * f / sqrt(u^2 + f^2).
"""
import argparse
import json
import math
import os

import numpy as np
from PIL import Image

DEFAULT_SOURCE = "/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg"


def bilinear(src, xs, ys):
    """Samples src (H x W x 3 uint8) at pixel-centre coordinates xs, ys."""
    h, w, _ = src.shape
    x = np.clip(xs - 0.5, 0, w - 1.001)
    y = np.clip(ys - 0.5, 0, h - 1.001)
    x0 = np.floor(x).astype(np.int32)
    y0 = np.floor(y).astype(np.int32)
    fx = (x - x0)[..., None]
    fy = (y - y0)[..., None]
    a = src[y0, x0].astype(np.float32)
    b = src[y0, x0 + 1].astype(np.float32)
    c = src[y0 + 1, x0].astype(np.float32)
    d = src[y0 + 1, x0 + 1].astype(np.float32)
    top = a + (b - a) * fx
    bottom = c + (d - c) * fx
    return top + (bottom - top) * fy


def build_source(path, need_width, need_height):
    """The photograph, enlarged to the size the views need; widened by
    mirrored copies when the row of views is much wider than the photograph."""
    img = Image.open(path).convert("RGB")
    # Enlarge rather than repeat, up to 2.5 times; beyond that, mirror.
    scale = max(need_height / img.height, min(need_width / img.width, 2.5), 1.0)
    img = img.resize((int(round(img.width * scale)), int(round(img.height * scale))), Image.LANCZOS)
    src = np.asarray(img)
    tiles = [src]
    while sum(t.shape[1] for t in tiles) < need_width:
        tiles.append(tiles[-1][:, ::-1])
    return np.concatenate(tiles, axis=1)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--source", default=DEFAULT_SOURCE)
    ap.add_argument("--count", type=int, default=5)
    ap.add_argument("--width", type=int, default=1600)
    ap.add_argument("--height", type=int, default=1200)
    ap.add_argument("--focal-mm", type=float, default=35.0)
    ap.add_argument("--film-mm", type=float, default=36.0, help="longer side of the film")
    ap.add_argument("--overlap", type=float, default=0.4, help="overlap of neighbours on the cylinder")
    ap.add_argument("--quality", type=int, default=92)
    args = ap.parse_args()

    w, h, n = args.width, args.height, args.count
    f = max(w, h) * args.focal_mm / args.film_mm
    span = 2 * f * math.atan(w / 2 / f)          # width of one view on the cylinder
    step = int(round(span * (1 - args.overlap)))
    jitter = [0, 7, -4, 3, -6, 5, -2, 6, -5, 2, 4, -3]
    gains = [1.0, 0.94, 1.05, 0.97, 1.03, 0.96, 1.04, 0.98, 1.02, 0.95, 1.01, 0.99]
    margin = 16
    need_w = int(span + (n - 1) * step + 2 * margin)
    need_h = int(h + 2 * max(abs(j) for j in jitter[:n]) + 2 * margin)
    src = build_source(args.source, need_w, need_h)
    sh, sw, _ = src.shape

    os.makedirs(args.out, exist_ok=True)
    u = (np.arange(w, dtype=np.float64) + 0.5) - w / 2
    v = (np.arange(h, dtype=np.float64) + 0.5) - h / 2
    uu, vv = np.meshgrid(u, v)
    phi = np.arctan(uu / f)
    hh = vv * f / np.sqrt(uu * uu + f * f)
    first = (sw - (span + (n - 1) * step)) / 2 + span / 2
    views = []
    for k in range(n):
        cx = first + k * step
        cy = sh / 2 + jitter[k % len(jitter)]
        pix = bilinear(src, cx + f * phi, cy + hh) * gains[k % len(gains)]
        name = "view_%d.jpg" % (k + 1)
        Image.fromarray(np.clip(pix + 0.5, 0, 255).astype(np.uint8)).save(
            os.path.join(args.out, name), quality=args.quality)
        views.append({"file": name, "center_x": cx, "center_y": cy, "gain": gains[k % len(gains)]})
        print("wrote", os.path.join(args.out, name), flush=True)

    pairs = [{"left": k, "right": k + 1, "dx": step, "dy": jitter[(k + 1) % len(jitter)] - jitter[k % len(jitter)]}
             for k in range(n - 1)]
    truth = {"focal_mm": args.focal_mm, "film_mm": args.film_mm,
             "focal_px": f, "width": w, "height": h, "source": args.source, "views": views, "pairs": pairs}
    with open(os.path.join(args.out, "truth.json"), "w") as fp:
        json.dump(truth, fp, indent=1)


if __name__ == "__main__":
    main()
