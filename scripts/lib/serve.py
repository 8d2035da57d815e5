"""Serves the pupils' files of a web build folder (scripts/web.sh): its site/ folder where the
build made one, else the one-file page alone, from a folder holding only a copy of it, so that
nothing else of the build (CMake's files, the compiler's output) is ever served.

Usage: serve.py BUILD_WEB_DIR HOST PORT
Status 1 with a plain message when the address cannot be served on (the port taken, an address
this machine does not have); 0 when ended with Ctrl+C.
"""

import errno
import functools
import http.server
import ipaddress
import shutil
import socket
import sys
from pathlib import Path

PAGE = "potoran.html"


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".webmanifest": "application/manifest+json",
        ".js": "text/javascript",
    }

    def __init__(self, *args, start=None, **kwargs):
        self.start = start
        super().__init__(*args, **kwargs)

    def do_GET(self):
        # The page alone: its folder's address leads to it.
        if self.start and self.path.split("?", 1)[0] == "/":
            self.send_response(302)
            self.send_header("Location", "/" + self.start)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()


def pupils_folder(build_web):
    """The folder to serve and the path of the page in it."""
    site = build_web / "site"
    if site.is_dir():
        return site, ""
    page = build_web / PAGE
    if not page.is_file():
        raise SystemExit(f"web.sh: {page} is missing: build it with ./scripts/web.sh build")
    folder = build_web / "page"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    shutil.copy2(page, folder / PAGE)
    return folder, PAGE


def network_address():
    """This machine's address on its network (the one its default route leaves from); None
    where there is none. A datagram socket's connect sends nothing."""
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.connect(("192.0.2.1", 9))
            return s.getsockname()[0]
    except OSError:
        return None


def main(argv):
    if len(argv) != 4:
        print("usage: serve.py BUILD_WEB_DIR HOST PORT", file=sys.stderr)
        return 2
    build_web, host, port = Path(argv[1]), argv[2], int(argv[3])
    folder, start = pupils_folder(build_web)

    class Server(http.server.ThreadingHTTPServer):
        address_family = socket.AF_INET6 if ":" in host else socket.AF_INET

    handler = functools.partial(Handler, directory=str(folder), start=start or None)
    try:
        server = Server((host, port), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            print(f"web.sh: port {port} is taken on {host}: another program is serving on it. "
                  f"Choose another port with --port, for example --port {port + 1 if port < 65535 else 8000}.",
                  file=sys.stderr)
        elif e.errno == errno.EACCES:
            print(f"web.sh: port {port} is reserved for the system here; "
                  f"choose one above 1023 with --port, for example --port 8000.", file=sys.stderr)
        else:
            print(f"web.sh: cannot serve on {host} ({e.strerror}): give one of this machine's "
                  f"addresses with --host, or 0.0.0.0 for all of them.", file=sys.stderr)
        return 1

    shown = f"[{host}]" if ":" in host else host
    print(f"serving {folder} on http://{shown}:{port}/{start} (Ctrl+C ends)", flush=True)
    try:
        loopback = ipaddress.ip_address(host).is_loopback
    except ValueError:
        loopback = host == "localhost"
    if not loopback:
        address = host if host not in ("0.0.0.0", "::") else network_address()
        where = (f"at http://{address}:{port}/{start}" if address else
                 f"at this machine's address in the school's network, port {port}")
        print(f"  Pupils open it {where}. Served over http to other machines the page works "
              "while they are connected; installing it for offline use (its service worker) "
              "needs https, or localhost on the machine itself.", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
