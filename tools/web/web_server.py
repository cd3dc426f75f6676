#!/usr/bin/python3
"""Serves the browser build's four files on 127.0.0.1 only.

  web_server.py FOLDER [PORT]

PORT 0 (the default) lets the system choose a free port. The address is
printed, on one line, once the server is listening. Only index.html,
intro.js, intro.wasm and intro.html are served; anything else is 404.
"""
import http.server
import os
import sys

FILES = {
    "/": ("index.html", "text/html; charset=utf-8"),
    "/index.html": ("index.html", "text/html; charset=utf-8"),
    "/intro.html": ("intro.html", "text/html; charset=utf-8"),
    "/intro.js": ("intro.js", "text/javascript; charset=utf-8"),
    "/intro.wasm": ("intro.wasm", "application/wasm"),
}


def make_handler(folder):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_file(with_body=True)

        def do_HEAD(self):
            self.send_file(with_body=False)

        def send_file(self, with_body):
            entry = FILES.get(self.path.split("?", 1)[0])
            body = None
            if entry is not None:
                try:
                    with open(os.path.join(folder, entry[0]), "rb") as f:
                        body = f.read()
                except OSError:
                    pass
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", entry[1])
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            if with_body:
                self.wfile.write(body)

        def log_message(self, format, *args):
            pass

    return Handler


def make_server(folder, port=0):
    """A server bound and listening; serve_forever() runs it."""
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), make_handler(folder))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    server = make_server(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 0)
    print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
