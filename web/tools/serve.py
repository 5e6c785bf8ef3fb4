#!/usr/bin/env python3
"""Serves the staged site on localhost as a web host would: each file's brotli or gzip copy
where the browser accepts it (Content-Encoding, Vary), the right types (application/wasm for
the code, so the browser compiles it as it arrives), a year's cache for the files whose names
carry their hash and "ask again" for the page, the manifest and the service worker.

serve.py ROOT PORT     (ROOT may be a symbolic link; it is followed at each request)
"""
import http.server
import os
import re
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
}
HASHED = re.compile(r"\.[0-9a-f]{12}\.[a-z]+$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.log_date_time_string(), fmt % args))

    def do_HEAD(self):
        self.send(head=True)

    def do_GET(self):
        self.send(head=False)

    def send(self, head):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if path.endswith("/"):
            path += "index.html"
        name = os.path.normpath(path.lstrip("/"))
        root = os.path.realpath(self.root)
        full = os.path.join(root, name)
        ext = os.path.splitext(name)[1]
        if name.startswith("..") or ext in (".br", ".gz") or not os.path.isfile(full):
            body = b"not found\n"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if not head:
                self.wfile.write(body)
            return
        accept = self.headers.get("Accept-Encoding", "")
        encoding = None
        for enc, suffix in (("br", ".br"), ("gzip", ".gz")):
            if re.search(r"(^|[,\s])" + enc + r"($|[,;\s])", accept) and os.path.isfile(full + suffix):
                encoding, full = enc, full + suffix
                break
        with open(full, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        if HASHED.search(name):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if not head:
            self.wfile.write(body)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    Handler.root = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), Handler)
    server.daemon_threads = True
    print(f"serving {sys.argv[1]} on http://127.0.0.1:{sys.argv[2]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
