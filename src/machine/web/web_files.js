// Export and import: the score table and the replays as the desktop's
// files, one zip out, a zip or the files in, each bounded and checked before
// anything is kept.
mergeInto(LibraryManager.library, {
  $QuelmFiles: {
    setupFiles: function () {
    // Export: one zip of the table and the replays; import: a zip, or the
    // files themselves; the answer says what was taken or why nothing was.
    window.quelm.exportZip = function () { return QUELM.zip(QUELM.exportFiles()); };
    window.quelm.exportNow = function () {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(window.quelm.exportZip());
      a.download = 'quelm-scores-and-replays.zip';
      document.body.appendChild(a);
      a.click();
      a.remove();
    };
    window.quelm.importBlobs = function (blobs) {
      return QUELM.importedFiles(Array.from(blobs)).then(function (all) {
        var done = QUELM.importFiles(all);
        var said = 'imported: ' + (done.table ? 'the score table, ' : '') + done.replays + ' replays';
        if (done.tableSaid) said += '; ' + done.tableSaid;
        if (done.gone)
          said += '; ' + done.gone + ' older runs not kept (the last ' + QUELM.keptRuns +
                  ' runs out of the hall of fame are)';
        return said;
      }).catch(function (e) { return 'not imported: ' + e.message; });
    };
    var exp = document.getElementById('export'), imp = document.getElementById('import');
    if (exp) exp.addEventListener('click', function () { window.quelm.exportNow(); exp.blur(); });
    if (imp) imp.addEventListener('change', function () {
      window.quelm.importBlobs(imp.files).then(function (said) {
        console.log('quelm: ' + said);
        document.getElementById('importsaid').textContent = said;
      });
    });
    },

    // ---- export and import: the score table and the replays as files ----
    // One .zip (stored, not compressed: the replays are small text) holding
    // quelm.SCR, the desktop's 140-byte table, and the replays as the
    // desktop keeps them, so that they move between the two both ways.
    crcTable: null,
    crc32: function (bytes) {
      var t = QUELM.crcTable;
      if (!t) {
        t = QUELM.crcTable = new Uint32Array(256);
        for (var n = 0; n < 256; n++) {
          var c = n;
          for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
          t[n] = c >>> 0;
        }
      }
      var crc = 0xffffffff;
      for (var i = 0; i < bytes.length; i++) crc = t[(crc ^ bytes[i]) & 255] ^ (crc >>> 8);
      return (crc ^ 0xffffffff) >>> 0;
    },

    zip: function (files) {
      var parts = [], central = [], at = 0, enc = new TextEncoder();
      var u16 = function (v) { return [v & 255, (v >>> 8) & 255]; };
      var u32 = function (v) { return [v & 255, (v >>> 8) & 255, (v >>> 16) & 255, (v >>> 24) & 255]; };
      files.forEach(function (f) {
        var name = enc.encode(f.name), crc = QUELM.crc32(f.data), n = f.data.length;
        var common = [].concat(u16(20), u16(0), u16(0), u16(0), u16(0x21), u32(crc), u32(n), u32(n),
                               u16(name.length), u16(0));
        parts.push(new Uint8Array([].concat(u32(0x04034b50), common)), name, f.data);
        central.push(new Uint8Array([].concat(u32(0x02014b50), u16(20), common, u16(0), u16(0), u16(0),
                                              u32(0), u32(at))), name);
        at += 30 + name.length + n;
      });
      var size = central.reduce(function (s, c) { return s + c.length; }, 0);
      var end = new Uint8Array([].concat(u32(0x06054b50), u16(0), u16(0), u16(files.length),
                                         u16(files.length), u32(size), u32(at), u16(0)));
      return new Blob(parts.concat(central, [end]), { type: 'application/zip' });
    },

    // The entries of a zip file, stored or deflated, one after another:
    // their number and the sizes they claim are held to the import's
    // bounds before any is unpacked, and an entry that unpacks past what it
    // claimed is cut off there.
    unzip: function (buf, L) {
      var d = new DataView(buf), dec = new TextDecoder(), entries = [];
      var damaged = function () { return Promise.reject(new Error('a damaged zip file')); };
      var e = buf.byteLength - 22;
      while (e >= 0 && d.getUint32(e, true) != 0x06054b50) e--;
      if (e < 0) return Promise.reject(new Error('not a zip file'));
      var count = d.getUint16(e + 10, true), p = d.getUint32(e + 16, true), total = 0;
      if (count > L.replays + 1)
        return Promise.reject(new Error(count + ' files in the zip: an import takes at most ' + L.replays + ' replays'));
      try {
        for (var i = 0; i < count; i++) {
          if (d.getUint32(p, true) != 0x02014b50) return damaged();
          var method = d.getUint16(p + 10, true), csize = d.getUint32(p + 20, true), size = d.getUint32(p + 24, true);
          var nlen = d.getUint16(p + 28, true), xlen = d.getUint16(p + 30, true), clen = d.getUint16(p + 32, true);
          var local = d.getUint32(p + 42, true);
          var name = dec.decode(new Uint8Array(buf, p + 46, nlen));
          var start = local + 30 + d.getUint16(local + 26, true) + d.getUint16(local + 28, true);
          var raw = new Uint8Array(buf, start, csize);
          p += 46 + nlen + xlen + clen;
          if (name.endsWith('/')) continue;
          var most = /\.scr$/i.test(name) ? 140 : L.replayBytes;
          if (size > most) return Promise.reject(new Error(name + ': ' + size + ' bytes unpacked, at most ' + most));
          total += size;
          if (total > L.totalBytes)
            return Promise.reject(new Error('the zip unpacks to more than an import takes (' + L.totalBytes + ' bytes)'));
          if (method != 0 && !(method == 8 && typeof DecompressionStream != 'undefined'))
            return Promise.reject(new Error(name + ': a compression this page cannot read'));
          entries.push({ name: name, method: method, raw: raw, size: size });
        }
      } catch (err) {
        if (err instanceof RangeError) return damaged();
        throw err;
      }
      var out = [];
      return entries.reduce(function (done, en) {
        return done.then(function () {
          if (en.method == 0) return en.raw.slice();
          return QUELM.inflate(en.raw, en.size, en.name);
        }).then(function (data) { out.push({ name: en.name, data: data }); });
      }, Promise.resolve()).then(function () { return out; });
    },

    // A deflated entry, read no further than the `size` it claims.
    inflate: function (raw, size, name) {
      var reader = new Blob([raw]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
      var data = new Uint8Array(size), n = 0;
      var next = function () {
        return reader.read().then(function (r) {
          if (r.done) return data.subarray(0, n);
          if (n + r.value.length > size) {
            reader.cancel().catch(function () {});
            throw new Error(name + ': unpacks past the ' + size + ' bytes it claims');
          }
          data.set(r.value, n);
          n += r.value.length;
          return next();
        });
      };
      return next().catch(function (e) {
        throw /unpacks past/.test(e.message) ? e : new Error(name + ': a damaged entry');
      });
    },

    exportFiles: function () {
      var files = [], enc = new TextEncoder();
      // A table that cannot be read stays out; the answer says so.
      var table = QUELM.stored('/quelm.SCR');
      if (typeof table != 'number') files.push({ name: 'quelm.SCR', data: table });
      QUELM.replayIndex().forEach(function (r) {
        var text = localStorage.getItem('quelm:replay:' + r.name);
        if (text != null) files.push({ name: 'replays/' + r.name, data: enc.encode(text) });
      });
      return files;
    },

    // Why the game's own reader (web_replay.cpp) refuses a replay file, or ''.
    replayRefused: function (name, bytes) {
      var p = _malloc(Math.max(1, bytes.length)), q = QUELM.copyOut(name);
      try {
        HEAPU8.set(bytes, p);
        return UTF8ToString(_quelm_replay_check(q, p, bytes.length));
      } finally {
        _free(p);
        _free(q);
      }
    },

    replayClaimed: function (name) {
      var q = QUELM.copyOut(name);
      try {
        return _quelm_replay_claimed(q) != 0;
      } finally {
        _free(q);
      }
    },

    // What an import takes at most: a replay of the size the world's board
    // takes, as many replays as a player keeps ten times over, and never so
    // many bytes that the site's storage could not hold them; the space
    // the game's own saves need (its score table, the run being played)
    // is left free after it.
    limits: { replayBytes: 1 << 20, replays: 500, totalBytes: 8 << 20, zipBytes: 16 << 20,
              room: 64 * 1024 },

    // Each file checked before anything is changed: a bad one refuses the
    // whole import, with its reason, and nothing is kept. A replay is read
    // whole by the game's own reader, as the game would read it. A table
    // that would replace this browser's hall of fame is taken only if the
    // player says so.
    importFiles: function (files) {
      var dec = new TextDecoder(), table = null, replays = [], L = QUELM.limits;
      var count = files.filter(function (f) { return /\.replay$/.test(f.name); }).length;
      if (count > L.replays)
        throw new Error(count + ' replays: an import takes at most ' + L.replays);
      for (var i = 0; i < files.length; i++) {
        var f = files[i], base = f.name.split('/').pop();
        if (!base) continue;
        if (/\.scr$/i.test(base)) {
          if (f.data.length != 140) throw new Error(f.name + ': a score table is 140 bytes, not ' + f.data.length);
          table = f.data;
        } else if (/\.replay$/.test(base)) {
          var refused = QUELM.replayRefused(f.name, f.data);
          if (refused) throw new Error(refused);
          replays.push({ name: base, text: dec.decode(f.data) });
        } else {
          throw new Error(f.name + ': neither a score table nor a replay');
        }
      }
      var tableSaid = '';
      if (table) {
        var mine = QUELM.stored('/quelm.SCR'), hex = QUELM.hex.encode(table);
        var same = typeof mine != 'number' && QUELM.hex.encode(mine) == hex;
        if (mine !== -1 && !same &&
            !window.confirm('Replace the hall of fame this browser keeps with the imported one?')) {
          table = null;
          tableSaid = 'the score table not (this browser\u2019s hall of fame kept)';
          if (!replays.length) throw new Error('this browser\u2019s hall of fame was kept');
        }
      }
      var gone = QUELM.keepImported(replays, table && QUELM.hex.encode(table));
      QUELM.persist();
      return { table: !!table, tableSaid: tableSaid, replays: replays.length - gone, gone: gone };
    },

    // The import's items written all or none: a storage that cannot hold
    // them, with room to spare for the game's own saves, is left as it was.
    // The runs out of the hall of fame are then trimmed to the last 50, as
    // ever: how many of the imported went, older than the rest.
    keepImported: function (replays, tableHex) {
      var before = {}, index = QUELM.replayIndex();
      var keep = function (key, value) {
        if (!(key in before)) before[key] = localStorage.getItem(key);
        localStorage.setItem(key, value);
      };
      try {
        replays.forEach(function (r) {
          keep('quelm:replay:' + r.name, r.text);
          index = QUELM.indexWith(index, r.name, QUELM.replayClaimed(r.name));
        });
        if (tableHex) keep('quelm:/quelm.SCR', tableHex);
        keep('quelm:replays', JSON.stringify(index));
        localStorage.setItem('quelm:room', new Array(QUELM.limits.room + 1).join('x'));
        localStorage.removeItem('quelm:room');
      } catch (e) {
        for (var key in before) {
          try {
            if (before[key] == null) localStorage.removeItem(key);
            else localStorage.setItem(key, before[key]);
          } catch (e2) {}
        }
        try { localStorage.removeItem('quelm:room'); } catch (e3) {}
        throw new Error('this browser\u2019s storage has no room for them: nothing was kept');
      }
      var trimmed = QUELM.trimmed(index);
      localStorage.setItem('quelm:replays', JSON.stringify(trimmed));
      var names = trimmed.map(function (r) { return r.name; });
      return replays.filter(function (r) { return names.indexOf(r.name) < 0; }).length;
    },

    // The files of an import (a zip's entries, or the files themselves),
    // each refused by its size before it is read or unpacked.
    importedFiles: function (blobs) {
      var L = QUELM.limits, files = [];
      var count = blobs.filter(function (b) { return /\.replay$/.test(b.name); }).length;
      if (count > L.replays)
        return Promise.reject(new Error(count + ' replays: an import takes at most ' + L.replays));
      return blobs.reduce(function (done, b) {
        return done.then(function () {
          var zip = /\.zip$/i.test(b.name), most = zip ? L.zipBytes : /\.scr$/i.test(b.name) ? 140 : L.replayBytes;
          if (b.size > most)
            throw new Error(b.name + ': ' + b.size + ' bytes, ' + (zip ? 'an import' : /\.scr$/i.test(b.name) ?
              'a score table' : 'a replay') + ' is at most ' + most);
          return b.arrayBuffer().then(function (buf) {
            if (!zip) return [{ name: b.name, data: new Uint8Array(buf) }];
            return QUELM.unzip(buf, L);
          }).then(function (got) { files = files.concat(got); });
        });
      }, Promise.resolve()).then(function () { return files; });
    },
  },
});
