// The screen of the browser back end: the 640x400 picture on the page's canvas, the drawn
// cursor over it, and the fit of both to the display. The room for the screen is the page's
// layout's to say (room()); here the screen is sized and placed in it by one of two rules. The
// whole-pixel rule (the largest whole number k of device pixels a screen pixel, centred) holds
// where it fills at least three quarters of the room's width for the screen; elsewhere the sharp
// rule fills the room: the screen drawn at the next whole multiple with nearest neighbours and
// scaled down smoothly, so no line changes thickness. Whole pixels are sized and placed in device
// pixels and confirmed from what was laid out (devicePixelContentBoxSize); an engine that cannot
// say takes them only where the sizes are whole CSS pixels. A layout that comes out otherwise
// takes the sharp rule. Only the rows that changed are drawn again, in either rule (in the sharp
// rule where the engine draws them alone exactly as within the whole).
/* exported PotoranHost */
'use strict';

var PotoranHost = PotoranHost || {};

// The screen's size and place in a room of aw x ah CSS px at `ratio` device pixels a CSS pixel:
// {whole, k, left, top, cw, ch} in CSS px, and for the sharp rule the canvas's size in device
// pixels (wide x high) and the whole multiple m it is drawn at first. `refused` names the k@ratio
// whole-pixel layouts that did not come out; `confirmable`, whether the engine reports them.
PotoranHost.fitRule = function (aw, ah, ratio, confirmable, refused) {
  var most = Math.min((aw * ratio) / 640, (ah * ratio) / 400);
  var k = Math.floor(most);
  var whole = k >= 1 && k >= 0.75 * most && !refused[k + '@' + ratio];
  var exactCss = function (v) { return Math.abs(v - Math.round(v)) < 1e-6; };
  if (whole && !confirmable) whole = exactCss((640 * k) / ratio) && exactCss((400 * k) / ratio);
  if (whole) {
    var left = Math.floor((aw * ratio - 640 * k) / 2) / ratio;
    var top = Math.floor((ah * ratio - 400 * k) / 2) / ratio;
    if (!confirmable) {
      left = Math.floor(left);
      top = Math.floor(top);
    }
    return {whole: true, k: k, left: left, top: top, cw: (640 * k) / ratio, ch: (400 * k) / ratio};
  }
  // The room's width or height in whole device pixels, the other at the screen's aspect.
  var f = Math.max(0.1, Math.min(aw / 640, ah / 400));
  var wide = Math.max(64, Math.floor(640 * f * ratio + 1e-6));
  var high = Math.round((wide * 400) / 640);
  var cw = wide / ratio, ch = high / ratio;
  return {whole: false, k: 0, cw: cw, ch: ch, wide: wide, high: high, m: Math.ceil(wide / 640),
          left: Math.floor(((aw - cw) / 2) * ratio) / ratio,
          top: Math.floor(((ah - ch) / 2) * ratio) / ratio};
};

// The rows [from, to) of the sharp rule's canvas, `high` rows tall, that change when screen rows
// first-last change, the screen drawn m times as large first. The smooth downscale reads a few
// rows of the enlarged screen around each row it writes (two for bilinear filtering): the band
// is widened by what it reads, and by a row for rounding.
PotoranHost.sharpBand = function (first, last, m, high) {
  var s = high / (400 * m);
  return {
    from: Math.max(0, Math.floor(s * (first * m - 2) - 1)),
    to: Math.min(high, Math.ceil(s * ((last + 1) * m + 2) + 1)),
  };
};

// `elements` holds the page's stage, screen, sharp and cursor canvases; `arrow` the cursor's RGBA
// bytes, arrowWidth x arrowHeight; `layout` gives the room (room() -> {w, h}) and is told where
// the screen went (placed({left, top, width, height})).
PotoranHost.screen = function (elements, arrow, arrowWidth, arrowHeight, layout) {
  var stage = elements.stage, screen = elements.screen, cursor = elements.cursor;
  var sharp = elements.sharp;
  var S = {
    cursorShown: false,
    cursorX: 0,
    cursorY: 0,
    scale: 1,
    rule: 'whole',
    k: 1,
    ratio: 1,
    refused: {},
    bands: false,  // the sharp rule draws only the changed band
    put: {times: 0, rows: 0},  // what went to the canvas, for the page's figures
  };
  // The screen is written whole with putImageData and read back for saving: a canvas kept in
  // memory does both without a round trip through the graphics card. (WebKitGTK's accelerated
  // canvas also corrupted its own heap when read while being written.)
  S.context = screen.getContext('2d', {willReadFrequently: true});
  S.image = S.context.createImageData(640, 400);

  cursor.width = arrowWidth;
  cursor.height = arrowHeight;
  var drawn = cursor.getContext('2d').createImageData(arrowWidth, arrowHeight);
  drawn.data.set(arrow);
  cursor.getContext('2d').putImageData(drawn, 0, 0);

  // The canvas holding the picture, 640x400, and where it is on the page.
  S.canvas = function () {
    S.flush();
    return screen;
  };
  S.rect = function () { return screen.getBoundingClientRect(); };
  // Screen pixels under a pointer event, unclamped.
  S.pixelAt = function (e) {
    var r = screen.getBoundingClientRect();
    return [((e.clientX - r.left) * 640) / r.width, ((e.clientY - r.top) * 400) / r.height];
  };

  // Only the rows from the first to the last that differ go to the canvas: a blink, a clock or
  // a wave step changes a band of the screen, and the browser then paints only that band.
  // `frame` is the program's picture, 640x400 RGBA pixels as 32-bit words, of which only rows
  // [from, to) (all when not given) were composed again: only they are compared. The first
  // picture of a frame is drawn at once; what comes later in the same frame (the program may
  // show a drawing and its next step a millisecond apart) is drawn with it at the next frame,
  // in one band, since drawing on a canvas the compositor has not yet taken costs a copy of
  // the whole canvas.
  var pending = null;  // the rows [first, last] handed and not yet drawn
  var inFrame = false;  // drawn since the browser last began a frame
  S.blit = function (frame, from, to) {
    var shown = new Uint32Array(S.image.data.buffer);
    var rowDiffers = function (y) {
      for (var i = y * 640, end = i + 640; i < end; ++i) {
        if (frame[i] !== shown[i]) return true;
      }
      return false;
    };
    var first = from === undefined ? 0 : from;
    var last = (to === undefined ? 400 : to) - 1;
    if (S.firstFrameMs === undefined) {
      first = 0;
      last = 399;
    } else {
      while (first <= last && !rowDiffers(first)) ++first;
      if (first > last) return;
      while (!rowDiffers(last)) --last;
    }
    shown.set(frame.subarray(first * 640, (last + 1) * 640), first * 640);
    pending = pending ? {first: Math.min(pending.first, first), last: Math.max(pending.last, last)}
                      : {first: first, last: last};
    if (!inFrame) S.flush();
  };
  // The next frame, or a while later where no frame comes (a hidden page has none): whichever
  // comes first ends it.
  var frames = 0;
  var awaitFrame = function () {
    var mine = ++frames;
    var began = function () {
      if (mine !== frames || !inFrame) return;
      inFrame = false;
      if (pending) S.flush();
    };
    if (window.requestAnimationFrame) window.requestAnimationFrame(began);
    setTimeout(began, 100);
  };
  // Draws what was handed and not yet drawn (a reader of the canvas calls it first).
  S.flush = function () {
    if (!pending) return;
    var first = pending.first, last = pending.last;
    pending = null;
    S.context.putImageData(S.image, 0, 0, 0, first, 640, last - first + 1);
    S.put.times++;
    S.put.rows += last - first + 1;
    S.drawSharp(first, last);
    // Since the navigation started, for the page's figures.
    if (S.firstFrameMs === undefined) S.firstFrameMs = performance.now();
    if (!inFrame) {
      inFrame = true;
      awaitFrame();
    }
  };

  S.cursor = function (visible, x, y) {
    S.cursorShown = !!visible;
    S.cursorX = x;
    S.cursorY = y;
    S.placeCursor();
  };
  S.placeCursor = function () {
    cursor.style.display = S.cursorShown ? 'block' : 'none';
    cursor.style.left = S.cursorX * S.scale + 'px';
    cursor.style.top = S.cursorY * S.scale + 'px';
    cursor.style.width = arrowWidth * S.scale + 'px';
    cursor.style.height = arrowHeight * S.scale + 'px';
  };

  var confirmable = !!(window.ResizeObserver && window.ResizeObserverEntry &&
                       'devicePixelContentBoxSize' in window.ResizeObserverEntry.prototype);
  // The sharp rule draws the screen at a whole multiple into `middle` with nearest neighbours,
  // then down to the display's own pixels with two-tap bilinear filtering, so that an edge
  // blends into one device pixel at most; #sharp is shown one device pixel a pixel. Screen rows
  // first-last changed (all when not given): only the rows of both that depend on them are drawn.
  var middle = document.createElement('canvas');
  var middleContext = middle.getContext('2d');
  var sharpContext = sharp.getContext('2d');
  var drawRows = function (context, from, to, source, width, height) {
    context.save();
    context.beginPath();
    context.rect(0, from, width, to - from);
    context.clip();
    context.drawImage(source, 0, 0, width, height);
    context.restore();
  };
  S.drawSharp = function (first, last) {
    if (S.rule !== 'sharp') return;
    middleContext.imageSmoothingEnabled = false;
    sharpContext.imageSmoothingEnabled = true;
    sharpContext.imageSmoothingQuality = 'low';
    if (first === undefined || (first === 0 && last === 399) || !S.bands) {
      middleContext.drawImage(screen, 0, 0, middle.width, middle.height);
      sharpContext.drawImage(middle, 0, 0, sharp.width, sharp.height);
      return;
    }
    var m = middle.width / 640;
    drawRows(middleContext, first * m, (last + 1) * m, screen, middle.width, middle.height);
    var band = PotoranHost.sharpBand(first, last, m, sharp.height);
    drawRows(sharpContext, band.from, band.to, middle, sharp.width, sharp.height);
  };

  // Whether the engine draws a band of the sharp rule alone exactly as it draws it as part of
  // the whole (WebKitGTK's smooth scaling rounds some pixels a step otherwise under a clip):
  // asked once for each size, with noise on canvases of that size, bands at many places. Where it does not, the sharp
  // rule draws the whole screen again at each present.
  var exactFor = {};
  var bandsExact = function (wide, high, m) {
    var key = wide + 'x' + high;
    if (exactFor[key] !== undefined) return exactFor[key];
    var make = function (w, h) {
      var c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      var context = c.getContext('2d');  // as the canvases it stands for
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'low';
      return {canvas: c, context: context};
    };
    var source = make(640 * m, 400 * m), whole = make(wide, high), banded = make(wide, high);
    var noise = source.context.createImageData(640 * m, 400 * m);
    var words = new Uint32Array(noise.data.buffer);
    for (var i = 0, seed = 1; i < words.length; ++i) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      words[i] = (seed >>> 8) | 0xff000000;
    }
    source.context.putImageData(noise, 0, 0);
    whole.context.drawImage(source.canvas, 0, 0, wide, high);
    banded.context.drawImage(source.canvas, 0, 0, wide, high);
    // Bands all down the screen: an engine may round otherwise only at some places.
    for (var first = 0; first < 400; first += 23) {
      var band = PotoranHost.sharpBand(first, Math.min(399, first + (first % 3) * 7), m, high);
      drawRows(banded.context, band.from, band.to, source.canvas, wide, high);
    }
    var a = new Uint32Array(whole.context.getImageData(0, 0, wide, high).data.buffer);
    var b = new Uint32Array(banded.context.getImageData(0, 0, wide, high).data.buffer);
    var same = true;
    for (var j = 0; j < a.length && same; ++j) same = a[j] === b[j];
    [source, whole, banded].forEach(function (c) { c.canvas.width = c.canvas.height = 0; });
    exactFor[key] = same;
    return same;
  };

  S.fit = function () {
    var room = layout.room();
    var ratio = window.devicePixelRatio || 1;
    var f = PotoranHost.fitRule(room.w, room.h, ratio, confirmable, S.refused);
    if (!f.whole) {
      if (middle.width !== 640 * f.m) {
        middle.width = 640 * f.m;
        middle.height = 400 * f.m;
      }
      if (sharp.width !== f.wide || sharp.height !== f.high) {
        sharp.width = f.wide;
        sharp.height = f.high;
      }
      S.bands = bandsExact(f.wide, f.high, f.m);
    }
    S.rule = f.whole ? 'whole' : 'sharp';
    S.k = f.k;
    S.ratio = ratio;
    document.body.classList.toggle('sharp', !f.whole);
    if (f.whole && middle.width > 1) {
      // Out of use, the large canvases give their memory back.
      middle.width = middle.height = 1;
      sharp.width = sharp.height = 1;
    }
    stage.style.left = f.left + 'px';
    stage.style.top = f.top + 'px';
    stage.style.width = f.cw + 'px';
    stage.style.height = f.ch + 'px';
    layout.placed({left: f.left, top: f.top, width: f.cw, height: f.ch});
    S.scale = f.cw / 640;
    S.drawSharp();
    S.placeCursor();
    S.watchRatio();
  };
  // What was laid out: each screen pixel k x k device pixels, or the sharp rule. An engine that
  // lays out in CSS pixels and scales the page as a whole (a device emulation) reports CSS
  // pixels here; there whole CSS pixels are exact too.
  S.confirm = function (entries) {
    var entry = entries[entries.length - 1];
    var box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (!box || S.rule !== 'whole') return;
    var wide = 640 * S.k, high = 400 * S.k;
    if (box.inlineSize === wide && box.blockSize === high) return;
    if (box.inlineSize * S.ratio === wide && box.blockSize * S.ratio === high) return;
    S.refused[S.k + '@' + S.ratio] = true;
    S.fit();
  };
  if (confirmable) {
    new ResizeObserver(S.confirm).observe(screen, {box: 'device-pixel-content-box'});
  }
  // A zoom that changes the device pixel ratio without resizing the window, or a move to
  // another display.
  S.watchRatio = function () {
    var ratio = window.devicePixelRatio || 1;
    if (S.watched === ratio || !window.matchMedia) return;
    S.watched = ratio;
    var query = window.matchMedia('(resolution: ' + ratio + 'dppx)');
    var changed = function () {
      if (query.removeEventListener) {
        query.removeEventListener('change', changed);
      } else {
        query.removeListener(changed);
      }
      S.fit();
    };
    if (query.addEventListener) {
      query.addEventListener('change', changed);
    } else {
      query.addListener(changed);
    }
  };
  // A ratio that changed without a resize or a media query's word (a device emulation).
  S.checkRatio = function () {
    if ((window.devicePixelRatio || 1) !== S.ratio) S.fit();
  };

  S.toggleFullscreen = function () {
    var d = document;
    var el = d.documentElement;
    if (d.fullscreenElement || d.webkitFullscreenElement) {
      (d.exitFullscreen || d.webkitExitFullscreen).call(d);
      return;
    }
    var request = el.requestFullscreen || el.webkitRequestFullscreen;
    if (!request) return;
    var result = request.call(el);
    if (result && result.catch) result.catch(function () {});
  };

  window.addEventListener('resize', S.fit);
  window.addEventListener('orientationchange', S.fit);
  document.addEventListener('fullscreenchange', S.fit);
  document.addEventListener('webkitfullscreenchange', S.fit);
  return S;
};
