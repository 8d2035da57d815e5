#!/usr/bin/python3
"""Builds a self-contained page from its template.

    build_page.py TEMPLATE OUTPUT [NAME=FILE | NAME= ...]

A line holding only <!--INLINE name--> becomes a <script> (name ending in .js) or <style>
(.css) element with that file's content, or for a .png the page's icon as a data: address (so
that the page asks its server for no favicon.ico); name is relative to the template's folder unless a
NAME=FILE argument maps it elsewhere (the emscripten output lives in the build folder), and a NAME=
argument with no file leaves that line out (one template gives the site's page and the page on
its own, which has no service worker to register). The line
<!--CSP--> becomes the page's Content-Security-Policy: every inline script and style element of
the result is allowed by its sha256, nothing from another origin is. The output is written
atomically, so a failed build never leaves half a page behind.
"""

import base64
import hashlib
import os
import re
import sys

INLINE = re.compile(r"^[ \t]*<!--INLINE[ \t]+(\S+)[ \t]*-->[ \t]*$")
CSP_LINE = re.compile(r"^([ \t]*)<!--CSP-->[ \t]*$")
# Inline elements as the HTML parser sees them: the content runs to the first closing tag.
ELEMENT = re.compile(r"<(script|style)\b([^>]*)>(.*?)</\1\s*>", re.IGNORECASE | re.DOTALL)
CLOSING = re.compile(r"</(script|style)", re.IGNORECASE)
# Attributes a CSP without 'unsafe-inline' blocks: checked in the markup outside scripts/styles.
BLOCKED_ATTRIBUTE = re.compile(r"<[a-zA-Z][^>]*?\s(style|on[a-z]+)\s*=", re.IGNORECASE)


class PageError(Exception):
    pass


def read_text(path):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
    except OSError as e:
        raise PageError(f"cannot read {path}: {e.strerror}") from e
    except UnicodeDecodeError as e:
        raise PageError(f"{path} is not UTF-8") from e
    # The HTML parser turns CR LF into LF before a hash is taken; do it here so the hashes hold.
    return text.replace("\r\n", "\n").replace("\r", "\n")


def inline_element(name, path):
    if name.endswith(".png"):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            raise PageError(f"cannot read {path}: {e.strerror}") from e
        if not data.startswith(b"\x89PNG\r\n\x1a\n"):
            raise PageError(f"{path} is not a PNG file")
        uri = "data:image/png;base64," + base64.b64encode(data).decode("ascii")
        return f'<link rel="icon" type="image/png" href="{uri}">'
    content = read_text(path)
    if name.endswith(".js"):
        tag = "script"
    elif name.endswith(".css"):
        tag = "style"
    else:
        raise PageError(f"{name}: only .js, .css and .png files can be inlined")
    found = CLOSING.search(content)
    if found:
        line = content.count("\n", 0, found.start()) + 1
        raise PageError(f"{path}:{line} holds {found.group(0)} and cannot stand inside the page")
    return f"<{tag}>\n{content.rstrip(chr(10))}\n</{tag}>"


def source_hash(content):
    digest = hashlib.sha256(content.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def policy(page):
    scripts, styles = [], []
    markup = []
    last = 0
    for element in ELEMENT.finditer(page):
        markup.append(page[last:element.start(3)])
        last = element.end(3)
        tag, attributes, content = element.group(1).lower(), element.group(2), element.group(3)
        if tag == "script" and re.search(r"\bsrc\s*=", attributes, re.IGNORECASE):
            raise PageError("a <script src> has no place in a self-contained page")
        hashes = scripts if tag == "script" else styles
        digest = source_hash(content)
        if digest not in hashes:
            hashes.append(digest)
    markup.append(page[last:])
    found = BLOCKED_ATTRIBUTE.search("".join(markup))
    if found:
        raise PageError(f"a {found.group(1)}= attribute would be blocked by the page's policy; "
                        "set it from a script or a style sheet instead")
    # WebAssembly is compiled from the page's own script ('wasm-unsafe-eval'); the emscripten
    # loader first tries fetch() on the WebAssembly it carries as a data: address, hence data: in
    # connect-src (it is no request: nothing leaves the device).
    directives = [
        "default-src 'none'",
        "script-src " + " ".join(scripts + ["'wasm-unsafe-eval'"]),
        "style-src " + (" ".join(styles) if styles else "'none'"),
        "img-src 'self' data: blob:",
        "connect-src 'self' data:",
        "manifest-src 'self'",
        "worker-src 'self'",
        "base-uri 'none'",
        "form-action 'none'",
    ]
    return "; ".join(directives)


def build(template, mapping):
    folder = os.path.dirname(os.path.abspath(template))
    lines = read_text(template).split("\n")
    out = []
    csp_at = None
    for number, line in enumerate(lines, 1):
        found = INLINE.match(line)
        if found:
            name = found.group(1)
            path = mapping.get(name, os.path.join(folder, name))
            if path:
                out.append(inline_element(name, path))
            continue
        if CSP_LINE.match(line):
            if csp_at is not None:
                raise PageError(f"{template}:{number}: a second <!--CSP--> line")
            csp_at = len(out)
        elif "<!--INLINE" in line or "<!--CSP" in line:
            raise PageError(f"{template}:{number}: a marker must stand on a line of its own")
        out.append(line)
    if csp_at is None:
        raise PageError(f"{template} has no <!--CSP--> line")
    # The policy's own element holds no script or style, so hashing without it gives the same.
    indent = CSP_LINE.match(out[csp_at]).group(1)
    out[csp_at] = ""
    meta = policy("\n".join(out))
    out[csp_at] = f'{indent}<meta http-equiv="Content-Security-Policy" content="{meta}">'
    return "\n".join(out)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().split("\n\n")[0], file=sys.stderr)
        return 2
    template, output = argv[1], argv[2]
    mapping = {}
    for argument in argv[3:]:
        name, sep, path = argument.partition("=")
        if not sep or not name:
            print(f"build_page.py: {argument}: expected NAME=FILE or NAME=", file=sys.stderr)
            return 2
        mapping[name] = path
    try:
        page = build(template, mapping)
    except PageError as e:
        print(f"build_page.py: {e}", file=sys.stderr)
        return 1
    part = output + ".part"
    with open(part, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    os.replace(part, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
