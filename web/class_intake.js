// The files a teacher picks or drops: all read at once, each on its own (one that cannot be read,
// or is not a record, never stops the others), the records added to the class, and every file
// not added listed with its name and the reason. While names are hidden the list shows only its
// count, as file names are often the pupils' names.
/* global ClassDom, ClassModel, PotoranRecord */
/* exported ClassIntake */
'use strict';

const ClassIntake = (function () {
  const el = ClassDom.el;
  const make = ClassDom.make;

  const UNREADABLE = 'ファイルを読み込めませんでした（フォルダーや、開けないファイルではありませんか）。';

  function bytesOf(file) {
    if (file.arrayBuffer) return file.arrayBuffer();
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(file);
    });
  }

  // The file's bytes, read as a stream and given up past the records' limit: { bytes }, or
  // { tooLarge } without reading the rest. A file's size asked for before it is read costs each
  // file a wait of its own on the disk (a grade's thousand files, a fifth of a second), so the
  // size is asked only of a file too large.
  function streamed(file) {
    const reader = file.stream().getReader();
    const parts = [];
    let length = 0;
    const next = () => reader.read().then((chunk) => {
      if (chunk.done) return { bytes: joined(parts, length) };
      length += chunk.value.length;
      if (length > PotoranRecord.MAX_BYTES) {
        reader.cancel().catch(() => {});
        return { tooLarge: true };
      }
      parts.push(chunk.value);
      return next();
    });
    return next();
  }

  function joined(parts, length) {
    if (parts.length === 1) return parts[0];
    const bytes = new Uint8Array(length);
    let at = 0;
    parts.forEach((part) => {
      bytes.set(part, at);
      at += part.length;
    });
    return bytes;
  }

  function record(bytes) {
    try {
      return PotoranRecord.read(bytes);
    } catch (e) {
      // A fault of this page's own never costs the other files.
      return { reason: '記録として読めませんでした（' + e.message + '）。' };
    }
  }

  // A file to { record } or { reason }.
  function readFile(file) {
    if (file.stream) {
      return streamed(file).then((read) => (read.tooLarge ? { reason: PotoranRecord.sizeReason(file.size) } : record(read.bytes)),
        () => ({ reason: UNREADABLE }));
    }
    const tooLarge = PotoranRecord.sizeReason(file.size);
    if (tooLarge) return Promise.resolve({ reason: tooLarge });
    return bytesOf(file).then((buffer) => record(new Uint8Array(buffer)), () => ({ reason: UNREADABLE }));
  }

  // A file not added: its name, then the reason, a list of texts and names (isolated) in turn.
  function addBad(name, reason, kind) {
    const li = make('li', kind || null);
    li.appendChild(ClassDom.isolated(name, 'file'));
    li.appendChild(document.createTextNode('：'));
    const why = make('span', 'reason');
    reason.forEach((part) => {
      why.appendChild(typeof part === 'string' ? document.createTextNode(part) : ClassDom.isolated(part.name));
    });
    li.appendChild(why);
    el('bad-list').appendChild(li);
    showBad();
  }

  function showBad() {
    const count = el('bad-list').children.length;
    const hidden = ClassModel.view.hideNames;
    el('bad').hidden = count === 0;
    el('bad-list').hidden = hidden;
    el('bad-hidden').hidden = !hidden;
    el('bad-hidden').textContent = '読み込まなかったファイルが ' + count +
      ' 件あります。名前を隠しているあいだは、ファイルの名前と理由を出しません。';
  }

  // The files of a FileList or array read and added; then `done(added, refused, files)`.
  function add(list, done) {
    const files = Array.prototype.slice.call(list);
    if (!files.length) return;
    Promise.all(files.map(readFile)).then((results) => {
      let added = 0;
      let refused = 0;
      results.forEach((result, i) => {
        const name = files[i].name;
        if (result.reason) {
          addBad(name, [result.reason]);
          ++refused;
          return;
        }
        const taken = ClassModel.add(result.record, name);
        if (taken.same) {
          addBad(name, ['「', { name: taken.same.file }, '」と同じ記録です（1 人分として数えます）。'], 'same');
          ++refused;
          return;
        }
        ++added;
      });
      done(added, refused, files.length);
    });
  }

  function clear() {
    el('bad-list').textContent = '';
    showBad();
  }

  // Files dropped anywhere on the page are read; the browser never opens them in place of the
  // page (which would lose the class). `take(files)` adds them.
  function listen(take) {
    const input = el('files');
    input.addEventListener('change', () => {
      take(input.files);
      input.value = ''; // so the same files can be picked again
    });
    ['dragenter', 'dragover'].forEach((type) => document.addEventListener(type, (e) => {
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
      el('drop').classList.add('over');
    }));
    document.addEventListener('dragleave', (e) => {
      if (!e.relatedTarget) el('drop').classList.remove('over');
    });
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      el('drop').classList.remove('over');
      if (e.dataTransfer && e.dataTransfer.files) take(e.dataTransfer.files);
    });
  }

  return { add: add, clear: clear, showBad: showBad, listen: listen };
})();
