#!/usr/bin/python3
"""Builds the site folder: the pages, the manifest and the icons, and the service worker that
keeps them for use without a network.

    build_site.py OUTPUT_DIR SW_TEMPLATE NAME=FILE ...

Each FILE is copied into OUTPUT_DIR as NAME. The service worker is SW_TEMPLATE with its line
`var SITE = ...;` naming the files and a cache whose name is a digest of their names and bytes:
any change to any file is a new cache. The folder is built beside OUTPUT_DIR and then put in its
place, so that it never holds files of two builds.
"""

import hashlib
import json
import os
import re
import shutil
import sys

SITE_LINE = re.compile(r"^var SITE = .*;$", re.MULTILINE)
NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")


class SiteError(Exception):
    pass


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise SiteError(f"cannot read {path}: {e.strerror}") from e


def check_manifest(files):
    if "index.html" not in files or "manifest.webmanifest" not in files:
        raise SiteError("the site needs index.html and manifest.webmanifest")
    try:
        manifest = json.loads(files["manifest.webmanifest"].decode("utf-8"))
    except ValueError as e:
        raise SiteError(f"manifest.webmanifest: {e}") from e
    for icon in manifest.get("icons", []):
        if icon.get("src") not in files:
            raise SiteError(f"manifest.webmanifest names {icon.get('src')}, which the site lacks")


def service_worker(template, files):
    digest = hashlib.sha256()
    for name in sorted(files):
        content = files[name]
        digest.update(b"%s\0%d\0" % (name.encode("ascii"), len(content)))
        digest.update(content)
    site = {"cache": "potoran-" + digest.hexdigest()[:20], "files": sorted(files)}
    text = template.decode("utf-8")
    if len(SITE_LINE.findall(text)) != 1:
        raise SiteError("the service worker's template needs one line `var SITE = ...;`")
    line = "var SITE = " + json.dumps(site, ensure_ascii=True, separators=(", ", ": ")) + ";"
    return SITE_LINE.sub(lambda _: line, text).encode("utf-8")


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().split("\n\n")[1].strip(), file=sys.stderr)
        return 2
    output, template = os.path.abspath(argv[1]), argv[2]
    try:
        files = {}
        for argument in argv[3:]:
            name, _, path = argument.partition("=")
            if not name or not path or not NAME.match(name) or name == "sw.js":
                raise SiteError(f"{argument}: expected NAME=FILE with a plain file name")
            if name in files:
                raise SiteError(f"{name} is named twice")
            files[name] = read(path)
        check_manifest(files)
        worker = service_worker(read(template), files)
    except SiteError as e:
        print(f"build_site.py: {e}", file=sys.stderr)
        return 1
    part, old = output + ".part", output + ".old"
    for folder in (part, old):
        shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(part)
    for name, content in files.items():
        with open(os.path.join(part, name), "wb") as f:
            f.write(content)
    with open(os.path.join(part, "sw.js"), "wb") as f:
        f.write(worker)
    if os.path.exists(output):
        os.rename(output, old)
    os.rename(part, output)
    shutil.rmtree(old, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
