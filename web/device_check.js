// The device check: after one tap, whether this device and browser will run the lesson without a
// network, play its sound, hand the files in (shared to another app, or downloaded), keep the
// name field, and show the screen at whole device pixels, each with what to do where it will
// not. It runs inside the page (the settings panel's "端末の確認": an installed home-screen app
// has its own storage and service worker, so it must check itself) and as the site's check.html
// for a plain browser. Nothing is sent anywhere: it reads the service worker's cache, plays a
// short tone, asks the browser what it supports and writes one key to storage and removes it.
/* global Module, PotoranHost, PotoranLayout */
/* exported PotoranDeviceCheck */
'use strict';

var PotoranDeviceCheck = (function () {
  // The service worker: how long an installing one is waited for, and how long its answer.
  var WORKER_READY_MS = 2500;
  var WORKER_ANSWER_MS = 1500;
  var SOUND_MS = 1200;
  var STORAGE_KEY = 'potoran.check';

  // One answer: `ok` true (it will), false (it will not) or null (it could not be told), what
  // was checked, and what was found with what to do.
  function answer(id, ok, what, text) {
    return {id: id, ok: ok, what: what, text: text};
  }

  function within(ms, promise, late) {
    return new Promise(function (resolve, reject) {
      var timer = setTimeout(function () { resolve(late); }, ms);
      promise.then(function (v) {
        clearTimeout(timer);
        resolve(v);
      }, function (e) {
        clearTimeout(timer);
        reject(e);
      });
    });
  }

  // The worker's cache name and file list, asked of the worker itself (sw.js answers).
  function siteOf(worker) {
    return new Promise(function (resolve) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function (e) { resolve(e.data); };
      worker.postMessage({potoran: 'site'}, [channel.port2]);
    });
  }

  var OFFLINE = '通信がないときの授業';
  function offline() {
    var what = OFFLINE;
    var site = /^https?:$/.test(location.protocol);
    if (!site) {
      return Promise.resolve(document.getElementById('screen') ?
          answer('offline', true, what, 'このページはファイルとして開かれているので、通信がなくても動きます。') :
          answer('offline', null, what, 'この確認ページはファイルとして開かれています。同じフォルダーの potoran.html もファイルとして開けば、通信がなくても動きます。サイトから使うときは、サイトのアドレスからこのページを開いて、もう一度確かめてください。'));
    }
    if (!window.isSecureContext) {
      return Promise.resolve(answer('offline', false, what,
          'このアドレスは https ではないため、通信がないときには使えません。https で公開したアドレスから開いてください。'));
    }
    if (!('serviceWorker' in navigator) || !window.caches) {
      return Promise.resolve(answer('offline', false, what,
          'このブラウザでは、アプリを端末に保存できません（プライベートブラウズやブラウザの設定で止められていることがあります）。通常のウィンドウで開くか、ブラウザを新しくしてください。'));
    }
    var notYet = answer('offline', false, what,
        'この端末にはまだポトランが保存されていません。通信があるときにポトランのページを開き、タイトル画面が出てから 10 秒ほど待って、もう一度確かめてください。');
    // The page itself with no worker is the one-file page served alone, which never keeps itself.
    var alone = answer('offline', false, what,
        'このページは、端末に保存されない形（1 つのファイル）でサーバーから開かれています。通信がないときにも使うには、サイトのフォルダー（site）を置いたアドレスから開いてください。');
    var inPage = !!document.getElementById('screen');
    return navigator.serviceWorker.getRegistration().then(function (registration) {
      if (!registration) return inPage ? alone : notYet;
      var ready = registration.active ? Promise.resolve(registration) :
          within(WORKER_READY_MS, navigator.serviceWorker.ready, null);
      return ready.then(function (r) {
        if (!r || !r.active) {
          return answer('offline', false, what,
              'ポトランを端末に保存しているところです。しばらく待って、もう一度確かめてください。');
        }
        return within(WORKER_ANSWER_MS, siteOf(r.active), null).then(function (site) {
          if (!site || !site.cache || !site.files) {
            return answer('offline', null, what,
                '保存されたアプリが古い版のため確かめられません。ページを再読み込みしてから、もう一度確かめてください。');
          }
          return caches.open(site.cache).then(function (cache) {
            return Promise.all(site.files.map(function (name) {
              return cache.match(new URL(name, r.scope).href).then(function (kept) { return !!kept; });
            }));
          }).then(function (kept) {
            var missing = kept.filter(function (k) { return !k; }).length;
            if (missing) {
              return answer('offline', false, what,
                  'アプリのファイル ' + site.files.length + ' 個のうち ' + missing + ' 個がまだ保存されていません。通信があるときにページを再読み込みし、しばらく待ってから、もう一度確かめてください。');
            }
            return answer('offline', true, what,
                'アプリのファイル ' + site.files.length + ' 個がすべてこの端末に保存されています。通信がなくても起動できます。');
          });
        });
      });
    });
  }

  // A short, quiet tone: the context is made and resumed within the tap, as the lesson's is.
  var SOUND = '音';
  function sound() {
    var what = SOUND;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      return Promise.resolve(answer('sound', false, what,
          'このブラウザでは音を出せません。ブラウザを新しくしてください。音が出なくても、到着時刻は画面に表示されるので授業はできます。'));
    }
    var context;
    try {
      context = new Context();
    } catch (err) {
      return Promise.resolve(answer('sound', false, what,
          '音を出す準備ができませんでした。ほかのタブやアプリで音を使っていたら閉じ、ページを再読み込みしてから確かめてください。'));
    }
    var start = context.currentTime;
    try {
      var tone = context.createOscillator();
      var gain = context.createGain();
      gain.gain.value = 0.08;
      tone.frequency.value = 880;
      tone.connect(gain);
      gain.connect(context.destination);
      tone.start();
      tone.stop(context.currentTime + 0.15);
    } catch (err) {
      // the context is still told by its clock below
    }
    var resumed = context.resume ? context.resume().catch(function () {}) : Promise.resolve();
    var runs = resumed.then(function () {
      return new Promise(function (resolve) {
        var until = Date.now() + SOUND_MS;
        (function look() {
          if (context.state === 'running' && context.currentTime > start + 0.05) {
            resolve(true);
          } else if (Date.now() > until) {
            resolve(false);
          } else {
            setTimeout(look, 50);
          }
        })();
      });
    });
    return runs.then(function (running) {
      setTimeout(function () {
        if (context.close) context.close().catch(function () {});
      }, 300);
      return running ?
          answer('sound', true, what, '音を出せます（いま短い音を鳴らしました）。聞こえなかったときは、端末の音量と消音モード（iPad の消音スイッチなど）を確かめてください。') :
          answer('sound', false, what, 'このブラウザは音を止めています。ブラウザのサイトの設定で音を許可してから、もう一度確かめてください。音が出なくても、到着時刻は画面に表示されるので授業はできます。');
    });
  }

  // The hand-in's two files: the share sheet takes them where the browser can share them.
  var SHARE = '提出用のファイルをほかのアプリに送る';
  function share() {
    var what = SHARE;
    var files;
    try {
      files = [new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'potoran-check.png', {type: 'image/png'}),
               new File(['\ufeffcheck\r\n'], 'potoran-check.csv', {type: 'text/csv'})];
    } catch (err) {
      files = null;
    }
    var can = null;
    if (!files || !navigator.share || !navigator.canShare) {
      can = false;
    } else {
      try {
        can = !!navigator.canShare({files: files});
      } catch (err) {
        can = null;
      }
    }
    if (can) {
      return answer('share', true, what,
          '「提出用に保存」で、画像と記録をほかのアプリ（学習用プラットフォームなど）に直接送れます。');
    }
    return answer('share', can === null ? null : false, what,
        'このブラウザは、ファイルをほかのアプリに直接送れません。「提出用に保存」を押すとファイルが端末に保存されるので、それを学習用プラットフォームで提出させてください。');
  }

  var DOWNLOAD = 'ファイルの保存';
  function download() {
    var what = DOWNLOAD;
    var a = document.createElement('a');
    if ('download' in a && window.URL && URL.createObjectURL && window.Blob) {
      return answer('download', true, what,
          '「画像を保存」「提出用に保存」のファイルを、端末の「ダウンロード」（iPad では「ファイル」アプリ）に保存できます。');
    }
    return answer('download', false, what,
        'このブラウザはファイルを保存できません。ブラウザを新しくしてください。');
  }

  // A key of its own, written, read back and removed: the pupil's name is left as it is.
  var STORAGE = '「名前・番号」の記憶';
  function storage() {
    var what = STORAGE;
    var value = String(Date.now());
    var back = null;
    try {
      var store = window.localStorage;
      store.setItem(STORAGE_KEY, value);
      back = store.getItem(STORAGE_KEY);
      store.removeItem(STORAGE_KEY);
    } catch (err) {
      back = null;
    }
    if (back === value) {
      return answer('storage', true, what,
          '入力した「名前・番号」を、この端末のこのブラウザが覚えておけます。');
    }
    return answer('storage', false, what,
        'この端末では「名前・番号」を覚えておけません（プライベートブラウズや、ブラウザの設定でサイトのデータの保存が止められています）。毎回入力させるか、通常のウィンドウで開いてください。');
  }

  // The screen at whole device pixels: `shown` is {whole, k, w, h, ratio}, the screen as the
  // page laid it out or as the page's fit rule would lay it out in a room of w x h CSS px.
  var SCREEN = '画面をにじませずに表示';
  function screenAnswer(shown) {
    var what = SCREEN;
    var size = '（いまの表示の広さ ' + Math.round(shown.w) + '×' + Math.round(shown.h) + '、拡大率 ' +
        Math.round(shown.ratio * 100) / 100 + '）';
    if (shown.whole) {
      return answer('screen', true, what, 'いまの大きさでは、画面の 1 点を端末の画素 ' + shown.k + '×' + shown.k +
          ' 個で、にじませずに表示します' + size + '。');
    }
    return answer('screen', false, what, 'いまの大きさでは、線の太さがそろうように縮小して表示します' + size +
        '。このままでも授業はできます。くっきり表示したいときは、ポトランの「全画面」ボタンを押すか、タブレットを横向きにするか、ブラウザの拡大率を 100% に戻してから、もう一度確かめてください。');
  }

  // The rule's answer for a room of w x h CSS px at the window's ratio (check.html).
  function ruleScreen(w, h) {
    var ratio = window.devicePixelRatio || 1;
    var confirmable = !!(window.ResizeObserver && window.ResizeObserverEntry &&
                         'devicePixelContentBoxSize' in window.ResizeObserverEntry.prototype);
    var f = PotoranHost.fitRule(w, h, ratio, confirmable, {});
    return {whole: f.whole, k: f.k, w: w, h: h, ratio: ratio};
  }

  // Every check at once; resolves to the answers in a fixed order. `screen()` gives the screen's
  // layout for screenAnswer. Called within the tap (the sound needs it).
  function run(screen) {
    var safe = function (id, what, f) {
      try {
        return Promise.resolve(f()).catch(function () {
          return answer(id, null, what, '確かめられませんでした。ページを再読み込みして、もう一度確かめてください。');
        });
      } catch (err) {
        return Promise.resolve(answer(id, null, what, '確かめられませんでした。ページを再読み込みして、もう一度確かめてください。'));
      }
    };
    return Promise.all([
      safe('sound', SOUND, sound),
      safe('offline', OFFLINE, offline),
      safe('share', SHARE, share),
      safe('download', DOWNLOAD, download),
      safe('storage', STORAGE, storage),
      safe('screen', SCREEN, function () { return screenAnswer(screen()); }),
    ]).then(function (all) {
      var byId = {};
      all.forEach(function (a) { byId[a.id] = a; });
      return ['offline', 'sound', 'share', 'download', 'storage', 'screen'].map(function (id) {
        return byId[id];
      });
    });
  }

  var WORDS = {'true': ['○', 'できます'], 'false': ['×', 'できません'], 'null': ['？', '確かめられません']};

  // The answers into `list` (a <ul>) and a summary into `status` (a live region): each a text
  // ("通信がないときの授業：できます"), its mark besides the text, never colour alone.
  function show(list, status, answers) {
    list.textContent = '';
    answers.forEach(function (a) {
      var words = WORDS[String(a.ok)];
      var item = document.createElement('li');
      item.className = 'check-' + (a.ok === true ? 'ok' : a.ok === false ? 'no' : 'unknown');
      item.setAttribute('data-check', a.id);
      var mark = document.createElement('span');
      mark.className = 'check-mark';
      mark.setAttribute('aria-hidden', 'true');
      mark.textContent = words[0];
      var head = document.createElement('strong');
      head.textContent = a.what + '：' + words[1];
      var text = document.createElement('p');
      text.textContent = a.text;
      item.appendChild(mark);
      item.appendChild(head);
      item.appendChild(text);
      list.appendChild(item);
    });
    var bad = answers.filter(function (a) { return a.ok !== true; }).length;
    status.textContent = bad ? '確認が終わりました。' + answers.length + ' 項目のうち ' + bad +
        ' 項目は、できないか、確かめられませんでした。それぞれの説明を見てください。' :
        '確認が終わりました。すべての項目ができます。';
  }

  // One tap: `button` starts it, `screen()` as in run(); the answers go to `list` and `status`.
  function wire(button, list, status, screen, before) {
    var busy = false;
    button.addEventListener('click', function (e) {
      e.preventDefault();
      if (busy) return;
      busy = true;
      if (before) before();
      status.textContent = '確かめています…';
      list.textContent = '';
      var started = Date.now();
      run(screen).then(function (answers) {
        show(list, status, answers);
        list.setAttribute('data-ms', String(Date.now() - started));
        busy = false;
      });
    });
  }

  var exported = {run: run, show: show, screenAnswer: screenAnswer, ruleScreen: ruleScreen};

  // check.html: the window as the page would share it out, its buttons' column beside the
  // screen in landscape (upright, the screen is as wide as the window and the height hardly
  // matters).
  var checkButton = document.getElementById('check-run');
  if (checkButton) {
    var column = document.getElementById('check-column');
    wire(checkButton, document.getElementById('check-results'), document.getElementById('check-status'), function () {
      var w = document.documentElement.clientWidth || window.innerWidth;
      var h = document.documentElement.clientHeight || window.innerHeight;
      return ruleScreen(h > w ? w : w - column.offsetWidth, h);
    });
    return exported;
  }
  if (typeof PotoranLayout === 'undefined' || !document.getElementById('screen')) return exported;

  // The page: the check in a dialog over the screen, opened from the settings panel. While it is
  // open, its keys are its own: Esc or Enter closes it, Tab stays on its button.
  var program = function () { return window.Module && Module.potoranProgram; };
  var dialog = document.createElement('div');
  dialog.id = 'check';
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  dialog.setAttribute('aria-labelledby', 'check-title');
  dialog.hidden = true;
  var title = document.createElement('h2');
  title.id = 'check-title';
  title.textContent = 'この端末で使えるかの確認';
  var status = document.createElement('p');
  status.id = 'check-status';
  status.setAttribute('role', 'status');
  var list = document.createElement('ul');
  list.id = 'check-results';
  var close = document.createElement('button');
  close.id = 'check-close';
  close.type = 'button';
  close.textContent = '閉じる';
  dialog.appendChild(title);
  dialog.appendChild(status);
  dialog.appendChild(list);
  dialog.appendChild(close);
  document.body.appendChild(dialog);

  function closeDialog() {
    dialog.hidden = true;
    close.blur();
    if (program()) program().focusScreen();
  }
  close.addEventListener('click', function (e) {
    e.preventDefault();
    closeDialog();
  });
  // Registered before the back end's keys (its scripts come later in the page), so first.
  window.addEventListener('keydown', function (e) {
    if (dialog.hidden) return;
    e.stopImmediatePropagation();
    if (e.key === 'Escape' || e.key === 'Esc' || e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      closeDialog();
    } else if (e.key === 'Tab') {
      e.preventDefault();
      close.focus();
    }
  }, true);

  // The screen as the back end laid it out: whole device pixels, or the sharp rule.
  function laidOut() {
    var ratio = window.devicePixelRatio || 1;
    var r = document.getElementById('screen').getBoundingClientRect();
    var room = PotoranLayout.room();
    var k = Math.round((r.width * ratio) / 640);
    var whole = !document.body.classList.contains('sharp') && k >= 1 &&
        Math.abs(r.width * ratio - 640 * k) < 0.01 && Math.abs(r.height * ratio - 400 * k) < 0.01;
    return {whole: whole, k: k, w: room.w, h: room.h, ratio: ratio};
  }

  var opener = PotoranLayout.addSettingsButton('check', '端末の確認');
  wire(opener, list, status, laidOut, function () {
    if (program()) program().gesture();
    dialog.hidden = false;
    close.focus();
  });
  return exported;
})();
