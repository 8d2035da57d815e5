// Readings (furigana) for the kanji of a page's own texts, for pupils who need them: each word
// of a text node found in the dictionary below gets <ruby> over its kanji (送り仮名 outside),
// longest word first. Any page can use it (the program's page, the class view, the guide): it
// needs nothing but the DOM. The original text nodes are kept and put back as they were when
// the readings are taken off. The readings are hidden from screen readers (aria-hidden), so a
// text is read once; a button or link also keeps its plain text as its name (aria-label).
// On the program's page (PotoranLayout present) it adds the switch "ふりがな" to the settings,
// remembered on the device, and follows the page's containers for texts added later.
/* global PotoranLayout */
/* exported PotoranFurigana */
'use strict';

var PotoranFurigana = (function () {
  // word → reading, as the words occur in the texts; readings as taught in junior high school.
  // A word's kana and other non-kanji characters must appear unchanged in its reading, which is
  // how the reading is split over the word's kanji runs (使い方 → つか・い・かた). Add words
  // here (or with addWords) for new texts; the tests list every kanji left without a reading.
  var WORDS = {
    // The page: its buttons, the hand-in, the hints and messages.
    '中止': 'ちゅうし', '次へ': 'つぎへ', '画像': 'がぞう', '保存': 'ほぞん', '名前': 'なまえ',
    '番号': 'ばんごう', '消す': 'けす', '消します': 'けします', '提出用': 'ていしゅつよう',
    '提出': 'ていしゅつ', '全画面': 'ぜんがめん', '画面': 'がめん', '使い方': 'つかいかた',
    '終了': 'しゅうりょう', '再読み込み': 'さいよみこみ', '一度': 'いちど', '始まります': 'はじまります',
    '横向き': 'よこむき', '大きく': 'おおきく', '表示': 'ひょうじ', '止まりました': 'とまりました',
    '設定': 'せってい', '印刷': 'いんさつ', '端末': 'たんまつ', '記憶': 'きおく',
    '色覚': 'しきかく', '配慮': 'はいりょ', '色': 'いろ', '操作': 'そうさ', '確認': 'かくにん',
    '年': 'ねん', '月': 'がつ', '日': 'にち', '時': 'じ', '分': 'ふん', '秒': 'びょう',
    // The worksheets and the class view's pupil-facing words.
    '地震': 'じしん', '波': 'なみ', '伝わり方': 'つたわりかた', '記録': 'きろく', '用紙': 'ようし',
    '組': 'くみ', '番': 'ばん', '結果': 'けっか', '写そう': 'うつそう', '表': 'ひょう',
    '値': 'あたい', '発生時刻': 'はっせいじこく', '地震発生': 'じしんはっせい', '発生': 'はっせい',
    '時刻': 'じこく', '震源': 'しんげん', '深さ': 'ふかさ', '観測点': 'かんそくてん',
    '距離': 'きょり', '震源距離': 'しんげんきょり', '到着時刻': 'とうちゃくじこく',
    '初期微動継続時間': 'しょきびどうけいぞくじかん', '初期微動': 'しょきびどう', '時間': 'じかん',
    'P波': 'Pは', 'S波': 'Sは', 'Ｐ波': 'Ｐは', 'Ｓ波': 'Ｓは', 'P 波': 'P は', 'S 波': 'S は',
    '点': 'てん', '打ち': 'うち', '多く': 'おおく', '通る': 'とおる', '直線': 'ちょくせん',
    '引こう': 'ひこう', '横軸': 'よこじく', '縦軸': 'たてじく', '同じ': 'おなじ', '書こう': 'かこう',
    '書く': 'かく', '縦': 'たて', '横': 'よこ', '目盛り': 'めもり', '代わり': 'かわり',
    '位置': 'いち', '書いてある': 'かいてある', '考えよう': 'かんがえよう', '速さ': 'はやさ',
    '傾き': 'かたむき', '表して': 'あらわして', '読む': 'よむ', '使って': 'つかって',
    '求めよう': 'もとめよう', '急': 'きゅう', '何': 'なに', '交わる': 'まじわる',
    '読み': 'よみ', '比べよう': 'くらべよう', '求める': 'もとめる', '地点': 'ちてん',
    '続いた': 'つづいた', '本': 'ほん', '差': 'さ', '探そう': 'さがそう', '確かめられる': 'たしかめられる',
    '答え': 'こたえ', '約': 'やく', '大森公式': 'おおもりこうしき', '関係': 'かんけい',
    '各': 'かく', '計算': 'けいさん', '違う': 'ちがう', '少し': 'すこし', '大阪': 'おおさか',
    '岐阜': 'ぎふ', '松本': 'まつもと', '会津': 'あいづ', '石巻': 'いしのまき', '震源から': 'しんげんから',
    '地震発生時刻': 'じしんはっせいじこく', '問い': 'とい', '何 km': 'なん km',
    '届き': 'とどき', '届く': 'とどく',
    // The program's own words, for page texts that repeat them (the questions, the screen's
    // texts read aloud, the guide's list of the screen's words).
    '届い': 'とどい', '中学校理科': 'ちゅうがっこうりか', '考察': 'こうさつ', '現在時刻': 'げんざいじこく',
    '到着時間': 'とうちゃくじかん', '左': 'ひだり', '右': 'みぎ', '直下型': 'ちょっかがた',
    '深い': 'ふかい', '津波': 'つなみ', '注意': 'ちゅうい', '何か': 'なにか', '押し': 'おし',
    '訂正': 'ていせい', '線': 'せん', '入れる': 'いれる', '決定': 'けってい', '黒い': 'くろい',
    '赤い': 'あかい', '経過時間': 'けいかじかん', '速度': 'そくど', '戻り': 'もどり',
    '分かり': 'わかり', '修正': 'しゅうせい', '消去': 'しょうきょ', '大森定数': 'おおもりていすう',
    '定数': 'ていすう', '状態': 'じょうたい', '完成': 'かんせい', '済み': 'ずみ',
    '小数第': 'しょうすうだい', '位': 'い', '四捨五入': 'ししゃごにゅう', '求め': 'もとめ',
    '使い': 'つかい', '上': 'うえ', '真上': 'まうえ', '進む': 'すすむ', '前': 'まえ',
    '秒前': 'びょうまえ', '後': 'あと', '秒後': 'びょうご', '引い': 'ひい', '取り': 'とり',
    '間': 'あいだ', '間に合': 'まにあ', '高さ': 'たかさ', '探し': 'さがし', '遠く': 'とおく',
    '長く': 'ながく', '正解': 'せいかい', '短い': 'みじかい', '近い': 'ちかい', '全部': 'ぜんぶ',
    '合計': 'ごうけい', '最初': 'さいしょ', '観測': 'かんそく', '同時': 'どうじ',
    '緊急地震速報': 'きんきゅうじしんそくほう', '速報': 'そくほう', '出': 'で', '出さ': 'ださ',
    '主要動': 'しゅようどう', '秒数': 'びょうすう', '先': 'さき', '身': 'み', '守る': 'まもる',
    '以内': 'いない', '音': 'おと', '通信': 'つうしん', '共有': 'きょうゆう',
    // The class view's words for the pupils.
    '生徒': 'せいと', '全員': 'ぜんいん', '平均': 'へいきん', '範囲': 'はんい', '最小': 'さいしょう',
    '最大': 'さいだい', '人数': 'にんずう', '単位': 'たんい', '実線': 'じっせん', '破線': 'はせん',
    '太線': 'ふとせん', '中央': 'ちゅうおう', '以上': 'いじょう', '理由': 'りゆう', '一人': 'ひとり',
    '今回': 'こんかい', '走時': 'そうじ', '下': 'した', '行': 'ぎょう', '目立ちます': 'めだちます',
    '元': 'もと', '最も': 'もっとも', '合う': 'あう', '原点': 'げんてん', '大きな': 'おおきな',
    '到着': 'とうちゃく', '灰色': 'はいいろ', '部分': 'ぶぶん', '以下': 'いか', '震央': 'しんおう',
    '町': 'まち', '入ります': 'はいります', '問題': 'もんだい', '正答率': 'せいとうりつ',
    '正答': 'せいとう', '形式': 'けいしき', '答え合わせ': 'こたえあわせ', '正しかった': 'ただしかった',
    '割合': 'わりあい', '見出し': 'みだし', '並べ': 'ならべ', '離れ': 'はなれ',
    '倍': 'ばい', '超える': 'こえる', '欄': 'らん', '書き': 'かき', '書い': 'かい', '隠す': 'かくす',
    '読み込んだ': 'よみこんだ', '順': 'じゅん', '振り返り': 'ふりかえり', '件': 'けん',
    '直した': 'なおした', '引かれて': 'ひかれて', '人': 'にん', '長い': 'ながい', '人目': 'にんめ',
    '次': 'つぎ', '全': 'ぜん',
    '最小二乗法': 'さいしょうにじょうほう', '図': 'ず', '中央値': 'ちゅうおうち', 'か所': 'かしょ',
    '入れて': 'いれて', 'ファイル名': 'ファイルめい', '示して': 'しめして',
    // The questions' panel, the 振り返り field and the device check.
    '閉じる': 'とじる', '閉じ': 'とじ', '起こす': 'おこす',
    '合わせ': 'あわせ', '問中': 'もんちゅう', '問': 'もん', '先生': 'せんせい', '未回答': 'みかいとう',
    '考え方': 'かんがえかた', '授業': 'じゅぎょう', '開かれて': 'ひらかれて', '開く': 'ひらく',
    '開いて': 'ひらいて', '開き': 'ひらき', '動きます': 'うごきます', '確かめ': 'たしかめ', '使え': 'つかえ',
    '使う': 'つかう', '公開': 'こうかい', '止められ': 'とめられ', '止めて': 'とめて', '通常': 'つうじょう',
    '新しく': 'あたらしく', '待って': 'まって', '形': 'かたち', '置いた': 'おいた', '古い': 'ふるい',
    '版': 'はん', '個': 'こ', '起動': 'きどう', '準備': 'じゅんび', '鳴らし': 'ならし', '聞こえ': 'きこえ',
    '音量': 'おんりょう', '消音': 'しょうおん', '許可': 'きょか', '送る': 'おくる', '送れ': 'おくれ',
    '学習用': 'がくしゅうよう', '直接': 'ちょくせつ', '押す': 'おす', '入力': 'にゅうりょく',
    '覚えて': 'おぼえて', '毎回': 'まいかい', '広さ': 'ひろさ', '拡大率': 'かくだいりつ',
    '大きさ': 'おおきさ', '画素': 'がそ', '太さ': 'ふとさ', '縮小': 'しゅくしょう', '戻して': 'もどして',
    '終わり': 'おわり', '項目': 'こうもく', '説明': 'せつめい', '見て': 'みて', '終える': 'おえる',
    '自分': 'じぶん',
    // The lesson kept on the device.
    '前回': 'ぜんかい', '続き': 'つづき', '再開': 'さいかい', '始められ': 'はじめられ', '始めます': 'はじめます',
    '回': 'かい', '選んで': 'えらんで', '消しました': 'けしました', '大きすぎ': 'おおきすぎ', '読めません': 'よめません',
  };

  // Kanji: the CJK Unified Ideographs (with extension A and the compatibility ones) and 々.
  var KANJI = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff々]/;
  var KANJI_RUN = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff々]+/g;
  // Texts that take no readings: not shown, unable to hold markup, or read already.
  var UNREAD_SKIP = 'script, style, textarea, rt, rp, ruby, canvas, .furigana-base, ' +
      '[data-furigana="off"]';
  var SKIP = UNREAD_SKIP + ', .furigana, input, select, option, code, title';
  var NAMED = 'button, a, summary, [role="button"], [role="link"]';

  var byFirst = {};  // first character → [word, ...], longest first
  var pieces = {};   // word → [[text, reading or null], ...]

  // How a reading falls on a word's kanji runs: its other characters are matched as they are.
  // A reading that leaves the split unclear (or does not fit) is refused.
  function split(word, reading) {
    var runs = word.match(/[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff々]+|[^\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff々]+/g);
    if (!runs) return null;
    var quote = function (s) { return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); };
    var pattern = function (q) {
      return new RegExp('^' + runs.map(function (r) {
        return KANJI.test(r[0]) ? '(.' + q + ')' : quote(r);
      }).join('') + '$');
    };
    var lazy = pattern('+?').exec(reading), greedy = pattern('+').exec(reading);
    if (!lazy || !greedy || lazy.join('|') !== greedy.join('|')) return null;
    var out = [], k = 1;
    runs.forEach(function (r) { out.push(KANJI.test(r[0]) ? [r, lazy[k++]] : [r, null]); });
    return out;
  }

  // Adds words (word → reading); returns the words whose reading could not be placed.
  function addWords(words) {
    var refused = [];
    Object.keys(words).forEach(function (w) {
      var p = split(w, words[w]);
      if (!p) {
        refused.push(w);
        return;
      }
      if (!pieces[w]) {
        var first = w[0];
        (byFirst[first] = byFirst[first] || []).push(w);
        byFirst[first].sort(function (a, b) { return b.length - a.length; });
      }
      pieces[w] = p;
    });
    return refused;
  }

  // Dates and times as the page prints them: the reading of 分 follows the last digit.
  var counters = {};
  ['ぷん', 'ぷん', 'ふん', 'ぷん', 'ぷん', 'ふん', 'ぷん', 'ふん', 'ぷん', 'ふん'].forEach(function (r, d) {
    counters[d + '分'] = d + r;
    counters[d + ' 分'] = d + ' ' + r;
  });
  counters[' 0 分'] = ' 0 ふん';
  var refusedAtStart = addWords(WORDS).concat(addWords(counters));

  // A text as pieces: [text, reading] for a kanji run with its reading, [text, null] for the
  // rest (kanji without a reading among them).
  function segment(text) {
    var out = [];
    var plain = '';
    var flush = function () {
      if (plain) out.push([plain, null]);
      plain = '';
    };
    for (var i = 0; i < text.length;) {
      var words = byFirst[text[i]];
      var found = null;
      if (words) {
        for (var j = 0; j < words.length && !found; j++) {
          if (text.startsWith(words[j], i)) found = words[j];
        }
      }
      if (!found) {
        plain += text[i++];
        continue;
      }
      pieces[found].forEach(function (p) {
        if (p[1] === null) {
          plain += p[0];
        } else {
          flush();
          out.push(p);
        }
      });
      i += found.length;
    }
    flush();
    return out;
  }

  var ORIGINAL = '__potoranFuriganaText';

  function skipped(node, skip) {
    var e = node.nodeType === 1 ? node : node.parentNode;
    return !e || e.nodeType !== 1 || !!(e.closest && e.closest(skip || SKIP));
  }

  // The text an element shows without its readings.
  function plainText(e) {
    var s = '';
    for (var n = e.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 3) s += n.data;
      else if (n.nodeType === 1 && n.localName !== 'rt' && n.localName !== 'rp') s += plainText(n);
    }
    return s;
  }

  // The named control around a text keeps its plain text as its name.
  function nameControl(node) {
    var c = node.parentNode && node.parentNode.closest && node.parentNode.closest(NAMED);
    if (!c) return;
    if (c.hasAttribute('aria-label') && !c.hasAttribute('data-furigana-label')) return;
    c.setAttribute('aria-label', plainText(c).replace(/\s+/g, ' ').trim());
    c.setAttribute('data-furigana-label', '');
  }

  var SVG = 'http://www.w3.org/2000/svg';

  // In a drawing, a reading is a small text of its own above its kanji.
  function readSvgText(node, parts) {
    var text = node.parentNode;
    var wrap = document.createElementNS(SVG, 'tspan');
    wrap.setAttribute('class', 'furigana');
    var bases = [];
    parts.forEach(function (p) {
      if (p[1] === null) {
        wrap.appendChild(document.createTextNode(p[0]));
      } else {
        var base = document.createElementNS(SVG, 'tspan');
        base.setAttribute('class', 'furigana-base');
        base.setAttribute('data-reading', p[1]);
        base.textContent = p[0];
        wrap.appendChild(base);
        bases.push(base);
      }
    });
    wrap[ORIGINAL] = node;
    text.replaceChild(wrap, node);
    var size = parseFloat(getComputedStyle(text).fontSize) || 4;
    bases.forEach(function (base) {
      var box;
      try {
        box = base.getBBox();
      } catch (err) {
        return;  // not laid out: no place for the reading
      }
      var rt = document.createElementNS(SVG, 'text');
      rt.setAttribute('class', 'furigana-rt');
      rt.setAttribute('aria-hidden', 'true');
      rt.setAttribute('text-anchor', 'middle');
      rt.setAttribute('font-size', (size * 0.5).toFixed(3));
      rt.setAttribute('x', (box.x + box.width / 2).toFixed(3));
      rt.setAttribute('y', (box.y + size * 0.05).toFixed(3));
      rt.textContent = base.getAttribute('data-reading');
      text.parentNode.insertBefore(rt, text.nextSibling);
      (wrap.__potoranFuriganaRt = wrap.__potoranFuriganaRt || []).push(rt);
    });
  }

  // One text node with readings: replaced by a span of its words, the node itself kept.
  function readNode(node) {
    if (!KANJI.test(node.data) || skipped(node)) return;
    var parts = segment(node.data);
    if (!parts.some(function (p) { return p[1] !== null; })) return;
    if (node.parentNode.namespaceURI === SVG) {
      if (node.parentNode.closest('text')) readSvgText(node, parts);
      return;
    }
    var wrap = document.createElement('span');
    wrap.className = 'furigana';
    parts.forEach(function (p) {
      if (p[1] === null) {
        wrap.appendChild(document.createTextNode(p[0]));
        return;
      }
      var ruby = document.createElement('ruby');
      ruby.appendChild(document.createTextNode(p[0]));
      var rt = document.createElement('rt');
      rt.setAttribute('aria-hidden', 'true');
      rt.textContent = p[1];
      ruby.appendChild(rt);
      wrap.appendChild(ruby);
    });
    wrap[ORIGINAL] = node;
    node.parentNode.replaceChild(wrap, node);
    nameControl(wrap);
  }

  function textNodes(root, skip) {
    if (root.nodeType === 3) return skipped(root, skip) ? [] : [root];
    if (root.nodeType !== 1 || skipped(root, skip)) return [];
    var out = [];
    var walker = document.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */, null);
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
      if (!skipped(n, skip)) out.push(n);
    }
    return out;
  }

  // Readings on every text under root.
  function apply(root) {
    textNodes(root).forEach(readNode);
  }

  // Every reading under root taken off: the original text nodes back in their places.
  function remove(root) {
    if (root[ORIGINAL]) root = root.parentNode;
    var wraps = root.querySelectorAll('.furigana');
    Array.prototype.forEach.call(wraps, function (w) {
      if (!w[ORIGINAL] || !w.parentNode) return;
      (w.__potoranFuriganaRt || []).forEach(function (rt) { rt.remove(); });
      w.parentNode.replaceChild(w[ORIGINAL], w);
    });
    var named = root.querySelectorAll('[data-furigana-label]');
    Array.prototype.forEach.call(named, function (c) {
      c.removeAttribute('aria-label');
      c.removeAttribute('data-furigana-label');
    });
  }

  // The kanji under root left without a reading: [{kanji, context}], for the tests and for
  // whoever adds words.
  function unread(root) {
    var out = [];
    textNodes(root, UNREAD_SKIP).forEach(function (n) {
      // The context: the whole text of the element it is in, as it reads without readings.
      var owner = n.parentNode;
      while (owner.parentNode && owner.parentNode.nodeType === 1 && owner.matches('.furigana, ruby')) {
        owner = owner.parentNode;
      }
      var context = plainText(owner).replace(/\s+/g, ' ').trim().slice(0, 60);
      var m, re = new RegExp(KANJI_RUN.source, 'g');
      while ((m = re.exec(n.data))) out.push({kanji: m[0], context: context});
    });
    return out;
  }

  // Readings kept on the texts of `containers` (elements), texts added later included, until
  // stop() takes them off; add(element) follows one more.
  function follow(containers) {
    var list = function () { return Array.prototype.filter.call(containers, Boolean); };
    var observer = new MutationObserver(function (records) {
      records.forEach(function (r) {
        if (r.type === 'characterData') {
          if (r.target.parentNode) readNode(r.target);
          return;
        }
        Array.prototype.forEach.call(r.addedNodes, function (n) {
          if (n[ORIGINAL] || !n.parentNode) return;  // a reading of ours
          if (n.nodeType === 3) readNode(n);
          else apply(n);
        });
        // A named control whose text changed is named again.
        if (r.target.nodeType === 1 && r.target.closest(NAMED) &&
            r.target.closest(NAMED).hasAttribute('data-furigana-label')) {
          var c = r.target.closest(NAMED);
          c.setAttribute('aria-label', plainText(c).replace(/\s+/g, ' ').trim());
        }
      });
      observer.takeRecords();  // our own changes
    });
    var followed = [];
    var add = function (c) {
      if (followed.indexOf(c) >= 0) return;
      followed.push(c);
      apply(c);
      observer.observe(c, {childList: true, subtree: true, characterData: true});
    };
    list().forEach(add);
    return {
      add: add,
      stop: function () {
        observer.disconnect();
        followed.forEach(remove);
        followed = [];
      },
    };
  }

  // Readings to switch on and off over `containers()` (a function giving the elements); with
  // `parent`, the elements later added to it that containers() gives are followed too. Returns
  // {set(on), isOn()}. The page's switch uses it; so can any page's own switch.
  function switchable(containers, parent) {
    var following = null, watch = null;
    function set(on) {
      if (on && !following) {
        following = follow(containers());
        if (parent) {
          watch = new MutationObserver(function () {
            if (following) containers().forEach(following.add);
          });
          watch.observe(parent, {childList: true});
        }
      } else if (!on && following) {
        if (watch) watch.disconnect();
        following.stop();
        following = watch = null;
      }
    }
    return {set: set, isOn: function () { return !!following; }};
  }

  var exported = {
    words: WORDS, addWords: addWords, refused: refusedAtStart, segment: segment, apply: apply,
    remove: remove, unread: unread, follow: follow, switchable: switchable, plainText: plainText,
  };
  if (typeof document === 'undefined') return exported;  // in node, for the tests

  // The program's page: the switch "ふりがな", kept on the device, over the page's own
  // containers (every element of the body but the screen and the scripts, and those added
  // later), never the screen's canvases.
  if (window.PotoranLayout && PotoranLayout.addSwitch) {
    var KEY = 'potoran.furigana';
    var readings = switchable(function () {
      return Array.prototype.filter.call(document.body.children, function (e) {
        return e.id !== 'stage' && !e.matches('script, style');
      });
    }, document.body);
    var set = function (on) {
      readings.set(on);
      document.documentElement.classList.toggle('furigana-on', on);
    };
    var kept = false;
    try {
      kept = window.localStorage.getItem(KEY) === 'on';
    } catch (err) {
      // storage refused: the switch starts off
    }
    PotoranLayout.addSwitch('furigana', 'ふりがな', function (on) {
      set(on);
      try {
        if (on) window.localStorage.setItem(KEY, 'on');
        else window.localStorage.removeItem(KEY);
      } catch (err) {
        // full or refused: kept for this visit only
      }
      PotoranLayout.fit();
    }, kept);
    set(kept);
    exported.set = set;
  }
  return exported;
})();
