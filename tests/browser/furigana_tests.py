#!/usr/bin/python3
"""Readings for the kanji (web/furigana.js) in a real browser:
 - the page (build-web/potoran.html): the switch "ふりがな" in the settings puts a reading on every
   kanji of the page's own texts (every text node outside the screen's canvases, hidden ones
   included), leaves the screen alone and the accessible names as they were; switched off, the
   very same text nodes are back and nothing of the readings is left; texts added later (in the
   page's containers and at the body's top level, a text node changed in place) get readings, a
   word missing from the dictionary is reported with its text; the switch is remembered across a
   reload, and a browser refusing storage still gets the switch without an error (Chromium);
 - the guide (build-web/guide.html): its button puts readings on the three worksheets alone (the
   drawings' labels included, their readings inside the drawing), and takes them off again to the
   same text nodes; printed with readings (Chromium), the worksheets alone, each on an A4 page of
   its own, every word inside the margins.
Each kanji left without a reading is listed with its text, for the dictionary.
Usage: furigana_tests.py chromium|webkit PAGE GUIDE"""

import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402
from page_driver import check, results, skip  # noqa: E402

# Every kanji in the text nodes under the roots (selector, default the body) that has no reading:
# outside scripts, styles and the screen's canvases, not inside a <ruby> with an <rt>; in a
# drawing, not inside a base with its reading drawn.
UNREAD = r"""
var roots = document.querySelectorAll(arguments[0] || 'body');
var K = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff々]/;
var SVG = 'http://www.w3.org/2000/svg';
var out = [];
Array.prototype.forEach.call(roots, function (root) {
  var w = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
  for (var n = w.nextNode(); n; n = w.nextNode()) {
    var p = n.parentNode;
    if (p.closest('script, style, canvas, rt, #stage')) continue;
    for (var i = 0; i < n.data.length; i++) {
      if (!K.test(n.data[i])) continue;
      var ok;
      if (p.namespaceURI === SVG) {
        var base = p.closest('.furigana-base');
        var drawn = base && Array.prototype.some.call(
            base.ownerSVGElement.querySelectorAll('text.furigana-rt'),
            function (t) { return t.textContent === base.getAttribute('data-reading'); });
        ok = !!(base && base.getAttribute('data-reading') && drawn);
      } else {
        var ruby = p.closest('ruby');
        ok = !!(ruby && ruby.querySelector('rt') && ruby.querySelector('rt').textContent);
      }
      if (!ok) {
        var owner = p.closest('[id]');
        var text = p.closest(':not(.furigana):not(ruby)');
        var plain = text.cloneNode(true);
        plain.querySelectorAll('rt').forEach(function (r) { r.remove(); });
        out.push(n.data[i] + ' in "' + plain.textContent.replace(/\s+/g, ' ').trim().slice(0, 60) +
                 '" (' + (owner ? '#' + owner.id : p.tagName) + ')');
      }
    }
  }
});
return out;
"""

# The text nodes and the names under the roots, kept in the page to compare with later.
SNAPSHOT = r"""
var roots = document.querySelectorAll(arguments[0] || 'body');
var nodes = [], labels = [];
Array.prototype.forEach.call(roots, function (root) {
  var w = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
  for (var n = w.nextNode(); n; n = w.nextNode()) {
    // The live region holds what the program wrote last: it changes as the program runs.
    if (!n.parentNode.closest('script, style, #live')) nodes.push([n, n.data]);
  }
  root.querySelectorAll('*').forEach(function (e) {
    labels.push([e, e.getAttribute('aria-label')]);
  });
});
window.__furiganaSnap = {nodes: nodes, labels: labels};
return nodes.length;
"""

# What differs from the snapshot: text nodes not the same objects or not the same text, names
# changed, readings left behind.
SAME_AS_SNAPSHOT = r"""
var roots = document.querySelectorAll(arguments[0] || 'body');
var snap = window.__furiganaSnap;
var now = [];
Array.prototype.forEach.call(roots, function (root) {
  var w = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
  for (var n = w.nextNode(); n; n = w.nextNode()) {
    if (!n.parentNode.closest('script, style, #live')) now.push(n);
  }
});
var out = [];
if (now.length !== snap.nodes.length) out.push(now.length + ' text nodes, ' + snap.nodes.length + ' before');
for (var i = 0; i < Math.min(now.length, snap.nodes.length); i++) {
  if (now[i] !== snap.nodes[i][0] || now[i].data !== snap.nodes[i][1]) {
    out.push('text ' + i + ' "' + now[i].data.slice(0, 20) + '" was "' + snap.nodes[i][1].slice(0, 20) + '"');
  }
}
snap.labels.forEach(function (l) {
  if (l[0].getAttribute('aria-label') !== l[1]) {
    out.push((l[0].id || l[0].tagName) + ' aria-label ' + l[0].getAttribute('aria-label') + ', was ' + l[1]);
  }
});
Array.prototype.forEach.call(roots, function (root) {
  var left = root.querySelectorAll('ruby, rt, .furigana, .furigana-rt, [data-furigana-label]').length;
  if (left) out.push(left + ' readings left');
});
return out;
"""

def unread_list(unread):
    return "%d unread:\n  %s" % (len(unread), "\n  ".join(unread)) if unread else ""


NAMED = ["key-esc", "key-enter", "save", "handin", "handin-forget", "fullscreen", "guide",
         "handin-name", "settings", "settings-furigana"]


def names(driver):
    """The accessible names of the page's controls, or None where the driver cannot tell."""
    out = {}
    for element_id in NAMED:
        try:
            out[element_id] = driver.find_element("id", element_id).accessible_name
        except Exception:
            return None
    return out


def switch(driver, page, on):
    """The switch, as a pupil uses it: "設定" opens the panel, the box is clicked."""
    if page.js("return document.getElementById('settings-panel').hidden;"):
        driver.find_element("id", "settings").click()
    box = driver.find_element("id", "settings-furigana")
    if box.is_selected() != on:
        box.click()
    return page.wait_for("return document.documentElement.classList.contains('furigana-on') === %s;"
                         % ("true" if on else "false"), 5)


def the_page(driver, server, engine):
    page = pd.Page(driver, server.url("potoran.html"))
    page.js("localStorage.clear();")
    page = pd.Page(driver, server.url("potoran.html"))
    page.wait_for("return !!Module.potoranProgram;", 20)
    s = page.js("var b = document.getElementById('settings-furigana');"
                "return {box: !!b, on: b && b.checked, label: b && b.parentNode.textContent,"
                " ruby: document.querySelectorAll('ruby').length,"
                " unread: arguments[0]};", None)
    before = page.js(UNREAD)
    check(s["box"] and s["label"] == "ふりがな" and not s["on"] and s["ruby"] == 0 and len(before) > 10,
          "%s: the settings have the switch \"ふりがな\", off at first, the texts as they are" % engine,
          "%r, %d kanji unread" % (s, len(before)))
    driver.find_element("id", "settings").click()  # the panel open, its switch named
    names_off = names(driver)
    stage = page.js("return Array.prototype.map.call(document.getElementById('stage').childNodes,"
                    " function (n) { return n.nodeName + '#' + n.id; }).join(' ');")
    count = page.js(SNAPSHOT)

    check(switch(driver, page, True), "%s: the switch turns the readings on" % engine)
    unread = page.js(UNREAD)
    check(not unread, "%s: switched on, every kanji of the page's texts has a reading" % engine,
          unread_list(unread))
    s = page.js("return {handin: document.getElementById('handin').innerHTML,"
                " rtHidden: Array.prototype.every.call(document.querySelectorAll('rt'),"
                "   function (r) { return r.getAttribute('aria-hidden') === 'true'; }),"
                " handinLabel: document.getElementById('handin').getAttribute('aria-label'),"
                " guideLabel: document.getElementById('guide').getAttribute('aria-label')};")
    check("<ruby>提出用<rt aria-hidden=\"true\">ていしゅつよう</rt></ruby>に<ruby>保存" in s["handin"]
          and s["rtHidden"] and s["handinLabel"] == "提出用に保存" and s["guideLabel"] == "使い方",
          "%s: readings over the kanji alone, hidden from screen readers, the buttons named by"
          " their plain text" % engine, repr(s))
    after = page.js("return Array.prototype.map.call(document.getElementById('stage').childNodes,"
                    " function (n) { return n.nodeName + '#' + n.id; }).join(' ');")
    check(after == stage, "%s: the screen's canvases are left alone" % engine, "%s / %s" % (stage, after))
    names_on = names(driver)
    if names_off is None or names_on is None:
        skip("%s: the accessible names" % engine, "the driver does not compute them")
    else:
        check(names_on == names_off and names_on["handin"] == "提出用に保存"
              and names_on["handin-name"] == "名前・番号",
              "%s: the accessible names stay the plain texts (a screen reader reads each word once)"
              % engine, "on %r, off %r" % (names_on, names_off))

    check(switch(driver, page, False), "%s: the switch turns the readings off" % engine)
    diff = page.js(SAME_AS_SNAPSHOT)
    check(not diff, "%s: switched off, the same %d text nodes and names as before" % (engine, count),
          "; ".join(diff[:10]))

    # Texts added later, by other modules.
    switch(driver, page, True)
    page.js("""
      var p = document.createElement('p'); p.id = 'later-keys'; p.textContent = '観測点に届きました';
      document.getElementById('keys').appendChild(p);
      var d = document.createElement('div'); d.id = 'later-body'; d.textContent = '初期微動継続時間';
      document.body.appendChild(d);
      var t = document.createElement('p'); t.id = 'later-data'; t.appendChild(document.createTextNode('x'));
      document.getElementById('keys').appendChild(t);
      document.getElementById('end').textContent = '終了しました。';
      var u = document.createElement('p'); u.id = 'later-unknown'; u.textContent = '謎の波';
      document.getElementById('keys').appendChild(u);
      window.__laterNode = t.firstChild;""")
    time.sleep(0.2)
    page.js("window.__laterNode.data = '震源の深さ';")
    time.sleep(0.2)
    unread = page.js(UNREAD)
    s = page.js("return ['later-keys', 'later-body', 'later-data', 'end'].map(function (id) {"
                "  return document.getElementById(id).querySelectorAll('ruby').length; });")
    check(unread == ['謎 in "謎の波" (#later-unknown)'] and all(s),
          "%s: texts added later get readings, and a word the dictionary lacks is reported"
          " with its text" % engine, "rubies %r, unread %r" % (s, unread))
    reported = page.js("return PotoranFurigana.unread(document.getElementById('later-unknown'));")
    check(reported == [{"kanji": "謎", "context": "謎の波"}],
          "%s: PotoranFurigana.unread names the kanji without a reading" % engine, repr(reported))

    # Remembered on the device.
    page = pd.Page(driver, server.url("potoran.html"))
    s = page.js("return {on: document.getElementById('settings-furigana').checked,"
                " unread: arguments.length};")
    unread = page.js(UNREAD)
    check(s["on"] and not unread, "%s: the switch is remembered, the readings there from the start"
          % engine, "%r, unread %r" % (s, unread[:5]))
    switch(driver, page, False)
    page = pd.Page(driver, server.url("potoran.html"))
    s = page.js("return {on: document.getElementById('settings-furigana').checked,"
                " ruby: document.querySelectorAll('ruby').length};")
    check(not s["on"] and s["ruby"] == 0, "%s: switched off, it stays off" % engine, repr(s))


REFUSE_STORAGE = """
window.__errors = [];
window.addEventListener('error', function (e) { window.__errors.push(String(e.message)); });
Object.defineProperty(window, 'localStorage', {configurable: true, get: function () {
  throw new DOMException('refused', 'SecurityError'); }});
"""


def no_storage(driver, server):
    added = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": REFUSE_STORAGE})
    try:
        page = pd.Page(driver, server.url("potoran.html"))
        page.wait_for("return !!Module.potoranProgram;", 20)
        s = page.js("var b = document.getElementById('settings-furigana');"
                    "return {box: !!b, on: b && b.checked};")
        ok = s["box"] and not s["on"] and switch(driver, page, True)
        unread = page.js(UNREAD)
        errors = page.js("return window.__errors;")
        check(ok and not unread and not errors, "chromium: storage refused, the switch still works"
              " and nothing fails", "%r, unread %d, errors %r" % (s, len(unread), errors))
    finally:
        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                               {"identifier": added["identifier"]})


# Every reading drawn in a worksheet's drawing inside its picture.
SVG_READINGS = r"""
var out = {count: 0, outside: []};
document.querySelectorAll('.part.sheet svg[viewBox]').forEach(function (svg) {
  var v = svg.viewBox.baseVal;
  svg.querySelectorAll('text.furigana-rt').forEach(function (t) {
    out.count++;
    var b = t.getBBox();
    if (b.x < v.x || b.y < v.y || b.x + b.width > v.x + v.width || b.y + b.height > v.y + v.height) {
      out.outside.push(t.textContent + ' ' + [b.x, b.y, b.width, b.height].map(Math.round).join(','));
    }
  });
});
return out;
"""


def the_guide(driver, server, engine):
    driver.get(server.url("guide.html"))
    end = time.time() + 10
    while time.time() < end and driver.execute_script("return document.readyState") != "complete":
        time.sleep(0.05)
    sheets = ".part.sheet"
    before = driver.execute_script(UNREAD, sheets)
    count = driver.execute_script(SNAPSHOT, "body")
    check(len(before) > 50, "%s: the guide's worksheets start without readings" % engine,
          "%d kanji unread" % len(before))
    driver.find_element("id", "sheets-furigana").click()
    time.sleep(0.2)
    unread = driver.execute_script(UNREAD, sheets)
    check(not unread, "%s: the guide's button puts a reading on every kanji of the worksheets"
          % engine, unread_list(unread))
    s = driver.execute_script(
        "return {pressed: document.getElementById('sheets-furigana').getAttribute('aria-pressed'),"
        " others: Array.prototype.filter.call(document.querySelectorAll('ruby'), function (r) {"
        "   return !r.closest('.part.sheet'); }).length};")
    svg = driver.execute_script(SVG_READINGS)
    check(s["pressed"] == "true" and s["others"] == 0 and svg["count"] >= 6 and not svg["outside"],
          "%s: the worksheets alone, their drawings' labels read inside the drawings" % engine,
          "%r, %r" % (s, svg))
    driver.find_element("id", "sheets-furigana").click()
    time.sleep(0.2)
    diff = driver.execute_script(SAME_AS_SNAPSHOT, "body")
    check(not diff, "%s: taken off, the guide has the same %d text nodes as before" % (engine, count),
          "; ".join(diff[:10]))

    # As another page (the class view) would use it: its own switch over its own containers.
    driver.execute_script("""
      window.__readings = PotoranFurigana.switchable(function () {
        return Array.prototype.slice.call(document.querySelectorAll('#words td[lang]')); });
      window.__readings.set(true);
      var p = document.createElement('p'); p.id = 'words-later'; p.textContent = '観測点の震源距離';
      document.querySelector('#words td[lang]').appendChild(p);""")
    time.sleep(0.2)
    s = driver.execute_script("""
      var inside = document.querySelectorAll('#words td[lang] ruby').length;
      return {switchMade: !!document.getElementById('settings-furigana'), on: __readings.isOn(),
              added: document.getElementById('words-later').querySelectorAll('ruby').length,
              elsewhere: document.querySelectorAll('ruby').length - inside, inside: inside > 60};""")
    unread = driver.execute_script(UNREAD, "#words td[lang]")
    check(s == {"switchMade": False, "on": True, "added": 2, "elsewhere": 0, "inside": True}
          and not unread,
          "%s: on a page of its own, switchable() reads its containers alone, texts added later"
          " too, and no switch is made" % engine, "%r; %s" % (s, unread_list(unread)))
    driver.execute_script("__readings.set(false); document.getElementById('words-later').remove();")
    diff = driver.execute_script(SAME_AS_SNAPSHOT, "body")
    check(not diff, "%s: and switched off, the guide is as it was" % engine, "; ".join(diff[:10]))


def printed_sheets(driver, server):
    folder = tempfile.mkdtemp(prefix="potoran-furigana-print-")
    try:
        driver.get(server.url("guide.html"))
        time.sleep(0.5)
        driver.execute_script("PotoranGuideSheets.prepare();")
        pdf = os.path.join(folder, "sheets.pdf")
        data = driver.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})["data"]
        with open(pdf, "wb") as f:
            f.write(base64.b64decode(data))
        info = subprocess.run(["pdfinfo", pdf], check=True, stdout=subprocess.PIPE).stdout.decode()
        pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
        import guide_tests  # the guide's own A4 checks
        texts = guide_tests.page_texts(pdf, pages)
        heads = ["ワークシート1（記録とグラフ）", "グラフ用紙（縦900km・横5分）", "ワークシート2（考えよう）"]
        found = [next((i + 1 for i, t in enumerate(texts) if h in t), None) for h in heads]
        check(pages == 3 and found == [1, 2, 3] and all("じしん" in t for t in texts),
              "chromium: printed with readings, the three worksheets alone, one A4 page each",
              "%d pages, worksheets on %r" % (pages, found))
        outside = guide_tests.words_outside(pdf)
        check(not outside, "chromium: every word of the worksheets with readings inside the margins",
              "; ".join(outside[:8]))
        driver.execute_script("window.dispatchEvent(new Event('afterprint'));")
        s = driver.execute_script("return {cls: document.body.className,"
                                  " ruby: document.querySelectorAll('ruby').length};")
        check("print-sheets" not in s["cls"] and s["ruby"] == 0,
              "chromium: after printing, the guide is as it was", repr(s))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("chromium", "webkit"):
        print(__doc__.strip().splitlines()[-1])
        return 2
    engine, page_path, guide = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    for p in (page_path, guide):
        if not os.path.exists(p):
            print("FAIL %s not found: build it with ./scripts/web.sh build" % p)
            return 1
    folder = tempfile.mkdtemp(prefix="potoran-furigana-")
    shutil.copy(page_path, os.path.join(folder, "potoran.html"))
    shutil.copy(guide, os.path.join(folder, "guide.html"))
    server = pd.Server(folder)
    driver, cleanup = pd.start_browser(engine)
    try:
        print("browser: %s" % pd.version(driver))
        cases = [lambda: the_page(driver, server, engine), lambda: the_guide(driver, server, engine)]
        if engine == "chromium":
            cases += [lambda: no_storage(driver, server), lambda: printed_sheets(driver, server)]
        for case in cases:
            try:
                case()
            except Exception:
                check(False, "%s: a case stopped" % engine, traceback.format_exc())
    finally:
        cleanup()
        server.close()
        shutil.rmtree(folder, ignore_errors=True)
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
