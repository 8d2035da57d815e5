#!/usr/bin/python3
"""The page and site tools (tools/webpage) on small fixtures: what the page's policy allows is
exactly what the page holds, what the tools refuse, and that the site's cache name follows every
byte of its files."""

import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "webpage")
PNG = b"\x89PNG\r\n\x1a\n" + b"\0" * 8


def run(tool, *args):
    return subprocess.run([sys.executable, os.path.join(TOOLS, tool), *args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def sha(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


class Folder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, content):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode())
        return path

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()


class BuildPage(Folder):
    TEMPLATE = ("<!DOCTYPE html>\n<head>\n<meta charset=\"utf-8\">\n  <!--CSP-->\n<style>\nb { color: red }\n</style>\n"
                "<!--INLINE icon.png-->\n<!--INLINE a.css-->\n</head>\n<body>\n<!--INLINE a.js-->\n"
                "<!--INLINE big.js-->\n</body>\n")

    def build(self, template=None, extra=(), files=None):
        files = {"a.js": "var a = 1;\r\n", "a.css": "p { margin: 0 }\n", "icon.png": PNG,
                 "elsewhere/big.js": "var big = '</scrip' + 't>';\n"} if files is None else files
        for name, content in files.items():
            self.write(name, content)
        self.write("page.html", self.TEMPLATE if template is None else template)
        out = os.path.join(self.dir, "out.html")
        result = run("build_page.py", os.path.join(self.dir, "page.html"), out,
                     "big.js=" + os.path.join(self.dir, "elsewhere", "big.js"), *extra)
        return result, out

    def test_inlines_and_hashes_every_element(self):
        result, out = self.build()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, encoding="utf-8") as f:
            page = f.read()
        self.assertIn("<script>\nvar a = 1;\n</script>", page)  # CR LF as the parser sees it
        self.assertIn("<style>\np { margin: 0 }\n</style>", page)
        self.assertIn('<link rel="icon" type="image/png" href="data:image/png;base64,'
                      + base64.b64encode(PNG).decode() + '">', page)
        self.assertIn("var big = ", page)  # from the mapped file, not the template's folder
        csp = re.search(r'  <meta http-equiv="Content-Security-Policy" content="([^"]*)">\n', page)
        self.assertTrue(csp, page)
        directives = dict(d.split(" ", 1) for d in csp.group(1).split("; "))
        scripts = re.findall(r"<script>(.*?)</script>", page, re.S)
        styles = re.findall(r"<style>(.*?)</style>", page, re.S)
        self.assertEqual(directives["script-src"].split(),
                         [sha(s) for s in scripts] + ["'wasm-unsafe-eval'"])
        self.assertEqual(directives["style-src"].split(), [sha(s) for s in styles])
        self.assertEqual(directives["default-src"], "'none'")
        self.assertEqual(directives["base-uri"], "'none'")
        self.assertEqual(directives["form-action"], "'none'")
        # No other origin, no inline code by permission.
        self.assertNotRegex(csp.group(1), r"https?:|\*|unsafe-inline|'unsafe-eval'")

    def test_refusals(self):
        cases = [
            ("closing tag in a script", "<!--CSP-->\n<!--INLINE a.js-->\n", {"a.js": "x = '</SCRIPT>';\n"}, "</SCRIPT"),
            ("closing tag in a style", "<!--CSP-->\n<!--INLINE a.css-->\n", {"a.css": "/* </style> */"}, "</style"),
            ("no policy line", "<!--INLINE a.js-->\n", {"a.js": "1;\n"}, "no <!--CSP-->"),
            ("two policy lines", "<!--CSP-->\n<!--CSP-->\n", {}, "second"),
            ("marker inside a line", "<!--CSP--><!--INLINE a.js-->\n", {"a.js": "1;\n"}, "own"),
            ("a style attribute", '<!--CSP-->\n<p style="color: red">x</p>\n', {}, "style="),
            ("a handler attribute", '<!--CSP-->\n<button onclick="go()">x</button>\n', {}, "onclick="),
            ("a script from elsewhere", '<!--CSP-->\n<script src="x.js"></script>\n', {}, "src"),
            ("a missing file", "<!--CSP-->\n<!--INLINE gone.js-->\n", {}, "gone.js"),
            ("an unknown kind", "<!--CSP-->\n<!--INLINE a.txt-->\n", {"a.txt": "x"}, ".js, .css"),
            ("a PNG that is not one", "<!--CSP-->\n<!--INLINE a.png-->\n", {"a.png": "GIF89a"}, "not a PNG"),
        ]
        for name, template, files, message in cases:
            with self.subTest(name):
                out = os.path.join(self.dir, "out.html")
                self.write("out.html", "the last good page")
                result, out = self.build(template, files=files)
                self.assertEqual(result.returncode, 1, name)
                self.assertIn(message.lower(), result.stderr.lower())
                # A failed build leaves the last page as it was.
                self.assertEqual(self.read("out.html"), b"the last good page")

    def test_a_name_mapped_to_nothing_is_left_out(self):
        result, out = self.build(extra=("a.js=",))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, encoding="utf-8") as f:
            page = f.read()
        self.assertNotIn("var a = 1;", page)
        self.assertNotIn("INLINE", page)
        scripts = re.findall(r"<script>(.*?)</script>", page, re.S)
        self.assertEqual(len(scripts), 1)  # big.js alone, and the policy allows it alone
        self.assertIn("script-src %s 'wasm-unsafe-eval'" % sha(scripts[0]), page)

    def test_handler_words_in_scripts_and_text_are_not_attributes(self):
        template = ("<!--CSP-->\n<p>style=on onclick= in prose</p>\n<script>\nel.onclick = f; s.style = 1;\n"
                    "</script>\n")
        result, _ = self.build(template, files={})
        self.assertEqual(result.returncode, 0, result.stderr)


class BuildSite(Folder):
    SW = "'use strict';\n// the files\nvar SITE = { cache: 'potoran-unbuilt', files: [] };\nself.x = 1;\n"
    MANIFEST = json.dumps({"name": "x", "icons": [{"src": "icon.png"}]})

    def site(self, files, out="site"):
        args = []
        for name, content in files.items():
            args.append("%s=%s" % (name, self.write("src/" + name, content)))
        sw = self.write("sw.js", self.SW)
        return run("build_site.py", os.path.join(self.dir, out), sw, *args)

    def worker(self, out="site"):
        text = self.read(out + "/sw.js").decode()
        self.assertTrue(text.startswith("'use strict';\n// the files\n") and text.endswith("self.x = 1;\n"))
        return json.loads(re.search(r"^var SITE = (.*);$", text, re.M).group(1))

    def files(self, **changes):
        files = {"index.html": "<p>page</p>", "manifest.webmanifest": self.MANIFEST, "icon.png": PNG,
                 "guide.html": "<p>guide</p>"}
        files.update(changes)
        return {k: v for k, v in files.items() if v is not None}

    def test_cache_name_follows_every_byte(self):
        result = self.site(self.files())
        self.assertEqual(result.returncode, 0, result.stderr)
        first = self.worker()
        self.assertEqual(first["files"], ["guide.html", "icon.png", "index.html", "manifest.webmanifest"])
        self.assertRegex(first["cache"], r"^potoran-[0-9a-f]{20}$")
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "site"))), sorted(first["files"] + ["sw.js"]))
        self.assertEqual(self.read("site/icon.png"), PNG)
        # The same files again: the same name; one byte anywhere, or a file more: another.
        self.site(self.files(), out="again")
        self.assertEqual(self.worker("again"), first)
        names = {first["cache"]}
        for change in [{"guide.html": "<p>guidE</p>"}, {"icon.png": PNG + b"\0"}, {"class.html": "<p>c</p>"}]:
            self.assertEqual(self.site(self.files(**change)).returncode, 0)
            names.add(self.worker()["cache"])
        self.assertEqual(len(names), 4)

    def test_a_new_build_replaces_the_folder(self):
        self.site(self.files())
        self.assertEqual(self.site(self.files(**{"guide.html": None})).returncode, 0)
        self.assertNotIn("guide.html", os.listdir(os.path.join(self.dir, "site")))
        self.assertNotIn("guide.html", self.worker()["files"])
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith("site")), ["site"])

    def test_refusals(self):
        cases = [
            ("no page", self.files(**{"index.html": None}), "index.html"),
            ("an icon the manifest names is missing", self.files(**{"icon.png": None}), "icon.png"),
            ("the manifest is no JSON", self.files(**{"manifest.webmanifest": "{"}), "manifest"),
            ("a name with a folder", self.files(**{"a/b.html": "x"}), "plain file name"),
            ("the worker's own name", self.files(**{"sw.js": "x"}), "plain file name"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                result = self.site(files)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
        self.write("sw.js", "var x;\n")
        result = run("build_site.py", os.path.join(self.dir, "site"), os.path.join(self.dir, "sw.js"),
                     *["%s=%s" % (n, self.write("src/" + n, c)) for n, c in self.files().items()])
        self.assertEqual(result.returncode, 1)
        self.assertIn("var SITE", result.stderr)


if __name__ == "__main__":
    unittest.main()
