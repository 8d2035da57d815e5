#!/usr/bin/python3
"""Every page against the WCAG 2.1 A and AA rules of axe-core (the version
tests/browser/npm/package-lock.json pins, installed into build-tools/ by scripts/setup.sh),
injected through WebDriver (a script the driver runs is no inline script of the page, so the
pages' policies do not stop it) and run with the tags wcag2a, wcag2aa, wcag21a and wcag21aa:
 - the page: potoran.html from a file, the site's index.html served, each at its title screen,
   with the settings panel open, with the device check's answers shown and once it has ended;
 - the site's check.html before and after its check, and the guide served and from a file;
 - the class view from a file, empty, with a few of the replay runner's records loaded, and with a
   grade's 120 (the table's pager).
A page passes with no violation at all; each violation is printed with its rule, its help text
and the elements it found.
Usage: axe_tests.py chromium|webkit BUILD_DIR WEB_DIR DATA_DIR"""

import os
import shutil
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import page_driver as pd  # noqa: E402
import class_tests  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
AXE = os.path.join(SOURCE, "build-tools", "node_modules", "axe-core", "axe.min.js")
TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]
check, skip, results = pd.check, pd.skip, pd.results

RUN = """
var done = arguments[arguments.length - 1];
axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}, resultTypes: ['violations', 'incomplete']})
  .then(function (r) {
    done({version: axe.version, rules: r.passes.length + r.violations.length + r.incomplete.length,
          review: r.incomplete.map(function (v) { return v.id + ' ' + v.nodes.length; }),
          violations: r.violations.map(function (v) {
      return {id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 6).map(function (n) {
        return {target: n.target.join(' '), summary: n.failureSummary};
      }), count: v.nodes.length};
    })});
  }, function (e) { done({error: String(e)}); });
"""


def audit(driver, axe_source, name):
    """Injects axe unless the document has it, runs it, and checks that nothing is violated."""
    driver.execute_script("if (!window.axe) { " + axe_source + "\n}")
    got = driver.execute_async_script(RUN, TAGS)
    if "error" in got:
        return check(False, "axe: %s" % name, got["error"])
    lines = []
    for v in got["violations"]:
        lines.append("%s (%s, %d elements): %s" % (v["id"], v["impact"], v["count"], v["help"]))
        for n in v["nodes"]:
            lines.append("    %s: %s" % (n["target"], (n["summary"] or "").replace("\n", " / ")))
    return check(not got["violations"] and got["rules"] > 10,
                 "axe %s: %s has no WCAG 2.1 A or AA violation" % (got["version"], name),
                 "\n  " + "\n  ".join(lines) if lines else "%d rules applied; for a person to review: %s"
                 % (got["rules"], ", ".join(got["review"]) or "none"))


def axe_finds(driver, axe_source):
    """axe, as injected and run here, reports what it must: a button without a name and an
    image without a text, put into the page, are violations."""
    driver.execute_script("if (!window.axe) { " + axe_source + "\n}")
    driver.execute_script("var b = document.createElement('button'); b.id = 'axe-probe-button';"
                          "document.body.appendChild(b); var i = document.createElement('img'); i.id = 'axe-probe-img';"
                          "i.src = 'data:,'; document.body.appendChild(i);")
    got = driver.execute_async_script(RUN, TAGS)
    driver.execute_script("document.getElementById('axe-probe-button').remove(); document.getElementById('axe-probe-img').remove();")
    found = {v["id"] for v in got.get("violations", [])}
    check({"button-name", "image-alt"} <= found, "axe reports a button without a name and an image without a text",
          repr(got.get("error") or sorted(found)))


def the_page(driver, axe_source, url, name):
    page = pd.Page(driver, url)
    page.wait_for("return !!Module.potoranProgram;", 20)
    time.sleep(1.5)  # the title screen
    audit(driver, axe_source, name + " at its title screen")
    driver.execute_script("document.getElementById('settings').click();")
    audit(driver, axe_source, name + " with the settings panel open")
    driver.find_element("id", "settings-check").click()
    shown = page.wait_for("return document.querySelectorAll('#check-results li').length;", 10)
    check(shown == 6, "%s: the device check answers in its dialog" % name, repr(shown))
    audit(driver, axe_source, name + " with the device check's answers")
    driver.find_element("id", "check-close").click()
    page.mouse_click(545, 350)  # 終　了
    ended = page.wait_for("return document.body.classList.contains('ended');", 15)
    check(bool(ended), "%s: the lesson ends" % name)
    audit(driver, axe_source, name + " after the lesson has ended")


def check_page(driver, axe_source, url):
    driver.get(url)
    axe_finds(driver, axe_source)
    audit(driver, axe_source, "check.html before its check")
    driver.find_element("id", "check-run").click()
    end = time.time() + 10
    while time.time() < end and not driver.execute_script("return document.querySelectorAll('#check-results li').length;"):
        time.sleep(0.05)
    audit(driver, axe_source, "check.html with its answers")


def class_view(driver, axe_source, url, records):
    driver.get(url)
    audit(driver, axe_source, "the class view, empty")
    class_tests.pick(driver, records, one_at_a_time=False)
    rows = driver.execute_script("return document.querySelectorAll('#pupils tbody tr').length;")
    check(rows == len(records), "the class view shows the records", "%s rows" % rows)
    audit(driver, axe_source, "the class view with %d records" % len(records))
    driver.find_element("css selector", "#pupils tbody tr td.number").click()
    marked = driver.execute_script("return document.querySelectorAll('#graph g.pupil.chosen').length;")
    check(marked > 0, "the class view marks the clicked pupil on the graph", "%s marked" % marked)
    audit(driver, axe_source, "the class view with a pupil marked on the graph")
    # A grade: its table's pager, on its last page.
    grade = class_tests.grade_files(records, os.path.join(os.path.dirname(records[0]), "grade"),
                                    ["生徒%03d" % i for i in range(120)])
    driver.find_element("id", "clear").click()
    class_tests.pick(driver, grade, one_at_a_time=False)
    driver.find_element("id", "page-next").click()
    shown = driver.execute_script("return [document.getElementById('pager').hidden,"
                                  " document.querySelectorAll('#pupils tbody tr').length];")
    check(shown == [False, 20], "a grade of 120: the pager, on the last page's 20 rows", repr(shown))
    audit(driver, axe_source, "the class view with a grade's pager, on its last page")


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[-1])
        return 2
    engine = sys.argv[1]
    build, web, data = (os.path.abspath(p) for p in sys.argv[2:])
    site_dir = os.path.join(web, "site")
    for path in (AXE, os.path.join(web, "potoran.html"), os.path.join(site_dir, "sw.js")):
        if not os.path.exists(path):
            print("FAIL axe: %s not found; scripts/setup.sh installs axe-core, ./scripts/web.sh build "
                  "makes the pages" % path)
            return 1
    with open(AXE, encoding="utf-8") as f:
        axe_source = f.read()
    folder = tempfile.mkdtemp(prefix="potoran-axe-")
    server = pd.Server(site_dir)
    driver, cleanup = pd.start_browser(engine)
    driver.set_script_timeout(60)
    print("browser: %s" % pd.version(driver))
    try:
        records = [p for p, _ in class_tests.make_records(build, data, folder, 3)]
        scenarios = [
            ("the page from a file", lambda: the_page(driver, axe_source, "file://" + os.path.join(web, "potoran.html"),
                                                      "potoran.html from a file")),
            ("the site's page", lambda: the_page(driver, axe_source, server.url("index.html"), "the site's index.html")),
            ("check.html", lambda: check_page(driver, axe_source, server.url("check.html"))),
            ("the guide", lambda: (driver.get(server.url("guide.html")),
                                   audit(driver, axe_source, "the guide served"),
                                   driver.get("file://" + os.path.join(web, "guide.html")),
                                   audit(driver, axe_source, "the guide from a file"))),
            ("the class view", lambda: class_view(driver, axe_source, "file://" + os.path.join(web, "potoran-class.html"),
                                                  records)),
        ]
        chosen = os.environ.get("AXE_PAGES", "").split(",")
        for name, scenario in scenarios:
            if chosen != [""] and not any(c and c in name for c in chosen):
                continue
            try:
                scenario()
            except Exception as e:  # one page's breakdown is its failure, not the run's end
                traceback.print_exc()
                check(False, name, "%s: %s" % (type(e).__name__, e))
    finally:
        cleanup()
        server.close()
        shutil.rmtree(folder, ignore_errors=True)
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
