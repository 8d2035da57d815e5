"""web.sh's serving side (scripts/lib/serve.py, which web.sh ends in) and web.sh's arguments:
only the pupils' files are served (the site where the build made one, else the page alone, never
the build folder's CMake files); a port that is taken, or an address the machine lacks, ends
with status 1 and a plain message naming the option that chooses another, never a traceback
(nor does Ctrl+C);
arguments web.sh cannot use are refused before it installs or builds anything.

Usage: web_serve_test.py SOURCE_DIR
"""

import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

source = Path(sys.argv[1]).resolve()
serve_py = source / "scripts/lib/serve.py"
web_sh = source / "scripts/web.sh"
failures = []


def check(name, ok, detail=""):
    print(("PASS  " if ok else "FAIL  ") + name + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


opener = urllib.request.build_opener(NoRedirect)


def get(port, path):
    """(status, body, Location) of GET path."""
    try:
        with opener.open(f"http://127.0.0.1:{port}{path}", timeout=10) as r:
            return r.status, r.read(), r.headers.get("Location")
    except urllib.error.HTTPError as e:
        return e.code, e.read(), e.headers.get("Location")


def serving(build_web, port):
    """serve.py started on build_web; waits until it answers."""
    p = subprocess.Popen([sys.executable, str(serve_py), str(build_web), "127.0.0.1", str(port)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for _ in range(100):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return p
        except OSError:
            if p.poll() is not None:
                break
            time.sleep(0.05)
    p.kill()
    out, err = p.communicate()
    raise SystemExit(f"serve.py did not start: {out} {err}")


def a_build(tmp, with_site):
    """A web build folder as the build leaves it: CMake's files beside the page."""
    build_web = Path(tempfile.mkdtemp(dir=tmp))
    (build_web / "CMakeCache.txt").write_text("CMAKE_PROJECT_VERSION:STATIC=2.3\n")
    (build_web / "CMakeFiles").mkdir()
    (build_web / "CMakeFiles/CMakeOutput.log").write_text("compiler output\n")
    (build_web / "potoran.js").write_text("// the linker's output\n")
    (build_web / "potoran.html").write_bytes(b"<!doctype html><title>page</title>")
    if with_site:
        site = build_web / "site"
        site.mkdir()
        (site / "index.html").write_bytes(b"<!doctype html><title>site</title>")
        (site / "manifest.webmanifest").write_text("{}")
    return build_web


with tempfile.TemporaryDirectory() as tmp:
    # What is served: status and body of each path, for the page alone and for a site.
    cases = [
        ("page alone", False, [
            ("/potoran.html", 200, b"<!doctype html><title>page</title>"),
            ("/", 302, "/potoran.html"),
            ("/CMakeCache.txt", 404, None),
            ("/CMakeFiles/CMakeOutput.log", 404, None),
            ("/potoran.js", 404, None),
            ("/../CMakeCache.txt", 404, None),
            ("/%2e%2e/CMakeCache.txt", 404, None),
        ]),
        ("site", True, [
            ("/", 200, b"<!doctype html><title>site</title>"),
            ("/index.html", 200, b"<!doctype html><title>site</title>"),
            ("/CMakeCache.txt", 404, None),
            ("/potoran.js", 404, None),
            ("/%2e%2e/CMakeCache.txt", 404, None),
        ]),
    ]
    for name, with_site, paths in cases:
        build_web = a_build(tmp, with_site)
        port = free_port()
        p = serving(build_web, port)
        try:
            for path, want_status, want in paths:
                status, body, location = get(port, path)
                ok = status == want_status
                if ok and want_status == 200:
                    ok = body == want
                if ok and want_status == 302:
                    ok = location == want
                check(f"{name}: GET {path} is {want_status}", ok,
                      f"status {status}, body {body[:60]!r}, Location {location}")
            if with_site:
                with opener.open(f"http://127.0.0.1:{port}/manifest.webmanifest") as r:
                    kind = r.headers.get("Content-Type")
                check("site: the manifest as application/manifest+json",
                      kind == "application/manifest+json", kind)
        finally:
            p.send_signal(signal.SIGINT)  # Ctrl+C
            out, err = p.communicate(timeout=10)
        check(f"{name}: says where it serves", f"http://127.0.0.1:{port}/" in out, out)
        check(f"{name}: Ctrl+C ends it with status 0, no traceback",
              p.returncode == 0 and "Traceback" not in err, f"status {p.returncode}: {err[-300:]}")

    # Addresses that cannot be served on: status 1, the option named, no traceback.
    build_web = a_build(tmp, False)
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen()
    taken = holder.getsockname()[1]
    for name, host, port, words in [
        ("port taken", "127.0.0.1", taken, [f"port {taken} is taken", "--port"]),
        ("an address this machine lacks", "192.0.2.1", free_port(), ["--host"]),
    ]:
        r = subprocess.run([sys.executable, str(serve_py), str(build_web), host, str(port)],
                           capture_output=True, text=True, timeout=30)
        problems = [f"status {r.returncode}"] if r.returncode != 1 else []
        problems += [f"no '{w}'" for w in words if w not in r.stderr]
        if "Traceback" in r.stderr + r.stdout:
            problems.append("a traceback")
        check(f"{name}: status 1 and a plain message", not problems,
              f"{problems}: {r.stderr.strip()}")
    holder.close()

    # web.sh's own arguments: refused with status 2 before anything is installed or built.
    for args, words in [
        (["--port", "abc"], "from 1 to 65535, not 'abc'"),
        (["--port", "0"], "from 1 to 65535, not '0'"),
        (["--port=70000"], "from 1 to 65535, not '70000'"),
        (["--host", ""], "--host takes an address"),
        (["--port"], "usage:"),
        (["--colour"], "usage:"),
    ]:
        r = subprocess.run(["bash", str(web_sh), *args], capture_output=True, text=True,
                           timeout=30)
        ok = r.returncode == 2 and words in r.stderr and "Installing" not in r.stdout
        check(f"web.sh {' '.join(args)}: refused", ok, f"status {r.returncode}: {r.stderr.strip()}")

print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
