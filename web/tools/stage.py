#!/usr/bin/env python3
"""Lays out the site a server hands to browsers, from the browser build's output:

- the game's files under names that carry a hash of their content (gyrobolt.<hash>.wasm ...),
  which a browser may then keep for a year;
- index.html, sw.js and manifest.webmanifest under fixed names, always asked for again;
- the web app manifest with the game's icons, the service worker with this build's name
  (a hash of every file) and the list of files it keeps;
- beside each file, its brotli (.br) and gzip (.gz) compressed copies.

stage.py BUILD_DIR ICON_DIR WEB_SRC_DIR SITE_DIR
"""
import gzip
import hashlib
import json
import pathlib
import shutil
import subprocess
import sys

NIGHT = "#0b1030"


def digest(data):
    return hashlib.sha256(data).hexdigest()[:12]


def hashed(site, name, data):
    stem, dot, ext = name.partition(".")
    out = f"{stem}.{digest(data)}.{ext}"
    (site / out).write_bytes(data)
    return out


def compress(path):
    data = path.read_bytes()
    # mtime 0: the same build gives the same bytes.
    with open(str(path) + ".gz", "wb") as f:
        f.write(gzip.compress(data, 9, mtime=0))
    subprocess.run(["brotli", "-f", "-k", "-q", "11", "-o", str(path) + ".br", str(path)], check=True)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    build, icons, web, site = (pathlib.Path(a) for a in sys.argv[1:])
    if site.exists():
        shutil.rmtree(site)
    site.mkdir(parents=True)

    names = {}
    for f in ["gyrobolt.wasm", "gyrobolt.data", "gyrobolt.js"]:
        names[f] = hashed(site, f, (build / f).read_bytes())
    icon = {}
    # (The tab's icon is a small one of its own: the page asks for it on a first visit.)
    for key, rel in [("tab", "48x48/gyrobolt.png"), ("192", "192x192/gyrobolt.png"), ("512", "512x512/gyrobolt.png"),
                     ("maskable", "512x512/gyrobolt-maskable.png"), ("apple", "180x180/gyrobolt-maskable.png")]:
        icon[key] = hashed(site, f"icon-{key}.png", (icons / rel).read_bytes())

    # The page's script learns the game's file names and sizes (for the loading bar).
    config = {
        "files": {k: names[k] for k in names},
        "sizes": {k: (build / k).stat().st_size for k in names},
    }
    page_js = (web / "gyrobolt-page.js").read_text().replace(
        "/*@CONFIG@*/null", json.dumps(config, sort_keys=True))
    names["gyrobolt-page.js"] = hashed(site, "gyrobolt-page.js", page_js.encode())

    manifest = {
        "name": "Gyrobolt",
        "short_name": "Gyrobolt",
        "description": "Bubble shooter on a hexagonal board around a spinning launcher",
        "id": "./",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "display_override": ["fullscreen", "standalone"],
        "orientation": "portrait",
        "theme_color": NIGHT,
        "background_color": NIGHT,
        "categories": ["games"],
        "icons": [
            {"src": icon["192"], "sizes": "192x192", "type": "image/png", "purpose": "any"},
            {"src": icon["512"], "sizes": "512x512", "type": "image/png", "purpose": "any"},
            {"src": icon["maskable"], "sizes": "512x512", "type": "image/png", "purpose": "maskable"},
        ],
    }
    (site / "manifest.webmanifest").write_text(json.dumps(manifest, indent=2) + "\n")

    html = (web / "index.html").read_text()
    html = html.replace('src="gyrobolt-page.js"', f'src="{names["gyrobolt-page.js"]}"')
    html = html.replace('href="tab-icon.png"', f'href="{icon["tab"]}"')
    html = html.replace('href="apple-touch-icon.png"', f'href="{icon["apple"]}"')
    html = html.replace('href="gyrobolt.js"', f'href="{names["gyrobolt.js"]}"')
    (site / "index.html").write_text(html)

    files = ["index.html", "manifest.webmanifest"] + sorted(names.values()) + sorted(icon.values())
    build_id = digest(b"".join((site / f).read_bytes() for f in files))
    sw = (web / "sw.js").read_text().replace("'@BUILD@'", json.dumps(build_id)).replace(
        "['@FILES@']", json.dumps(files))
    (site / "sw.js").write_text(sw)
    (site / "build.json").write_text(json.dumps({"build": build_id, "files": files}, indent=1) + "\n")

    for f in files + ["sw.js"]:
        compress(site / f)
    raw = sum((site / f).stat().st_size for f in files)
    br = sum((site / (f + ".br")).stat().st_size for f in files)
    gz = sum((site / (f + ".gz")).stat().st_size for f in files)
    print(f"web: build {build_id}: {len(files)} files, {raw / 1e6:.2f} MB, "
          f"{gz / 1e6:.2f} MB gzip, {br / 1e6:.2f} MB brotli")


if __name__ == "__main__":
    main()
