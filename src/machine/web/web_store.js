// The browser's storage: the score file in hex, the runs' replays and
// their index, and the replay the page plays.
mergeInto(LibraryManager.library, {
  $QuelmStore: {
    setupReplays: function () {
    // A replay dropped on the page, or picked with the button, plays.
    window.addEventListener('dragover', function (e) { e.preventDefault(); });
    window.addEventListener('drop', function (e) {
      e.preventDefault();
      var f = e.dataTransfer && e.dataTransfer.files[0];
      if (f) QUELM.playFile(f);
    });
    var picker = document.getElementById('pick');
    if (picker) picker.addEventListener('change', function () {
      if (picker.files[0]) QUELM.playFile(picker.files[0]);
    });
    window.quelm.replays = function () { return QUELM.replayIndex(); };
    window.quelm.replay = function (name) { return localStorage.getItem('quelm:replay:' + name); };
    // A stored run offered to the world's hall of fame as one that entered
    // it is (for the tests of where the offer goes).
    window.quelm.offerToBoard = function (name) {
      QUELM.offered = name;
      QUELM.offerToBoard();
    };
    window.quelm.download = function (name) {
      QUELM.download(name, localStorage.getItem('quelm:replay:' + name) || '');
    };
    },

    // The one hex codec of the page's stored bytes: read in either case,
    // written in lower case; null for a text that is no hex.
    hex: {
      decode: function (text) {
        if (!/^([0-9a-fA-F]{2})*$/.test(text)) return null;
        var b = new Uint8Array(text.length / 2);
        for (var i = 0; i < b.length; i++) b[i] = parseInt(text.substr(2 * i, 2), 16);
        return b;
      },
      encode: function (bytes) {
        var s = '';
        for (var i = 0; i < bytes.length; i++) s += (bytes[i] | 256).toString(16).slice(1);
        return s;
      },
    },

    // The bytes of a stored item; -1 for none (or storage the page may not
    // use), -2 for one that is no hex.
    stored: function (name) {
      var hex;
      try {
        hex = localStorage.getItem('quelm:' + name);
      } catch (e) {
        return -1;
      }
      if (hex == null) return -1;
      return QUELM.hex.decode(hex) || -2;
    },

    // ---- replays in the browser's storage ----
    replayIndex: function () {
      try {
        return JSON.parse(localStorage.getItem('quelm:replays') || '[]');
      } catch (e) {
        return [];
      }
    },

    // The index with `name` last, its mark kept if it was in the hall of fame.
    indexWith: function (index, name, claimed) {
      var was = index.filter(function (r) { return r.name == name; })[0];
      index = index.filter(function (r) { return r.name != name; });
      index.push({ name: name, claimed: claimed || !!(was && was.claimed) });
      return index;
    },

    // Past the last 50 runs out of the hall of fame, the oldest go.
    keptRuns: 50,
    trimmed: function (index) {
      var plain = index.filter(function (r) { return !r.claimed; });
      var over = plain.slice(0, Math.max(0, plain.length - QUELM.keptRuns));
      over.forEach(function (r) {
        try { localStorage.removeItem('quelm:replay:' + r.name); } catch (e) {}
      });
      return index.filter(function (r) { return over.indexOf(r) < 0; });
    },

    keepReplay: function (name, text, claimed) {
      var index = QUELM.trimmed(QUELM.indexWith(QUELM.replayIndex(), name, claimed));
      for (;;) {
        try {
          localStorage.setItem('quelm:replay:' + name, text);
          localStorage.setItem('quelm:replays', JSON.stringify(index));
          QUELM.persist();
          return true;
        } catch (e) {
          // Full: the oldest run that is not in the hall of fame makes room.
          var oldest = index.filter(function (r) { return !r.claimed && r.name != name; })[0];
          if (!oldest) return false;
          index = index.filter(function (r) { return r !== oldest; });
          try { localStorage.removeItem('quelm:replay:' + oldest.name); } catch (e2) {}
        }
      }
    },

    // A run kept under one name takes another (its hall-of-fame entry), in
    // the same place among the others.
    renameReplay: function (from, to) {
      if (from == to) return;
      var text = localStorage.getItem('quelm:replay:' + from);
      var index = QUELM.replayIndex().filter(function (r) { return r.name != to; });
      index.forEach(function (r) { if (r.name == from) r.name = to; });
      try {
        if (text != null) localStorage.setItem('quelm:replay:' + to, text);
        localStorage.removeItem('quelm:replay:' + from);
        localStorage.setItem('quelm:replays', JSON.stringify(index));
      } catch (e) {}
      if (QUELM.offered == from) QUELM.offered = to;
    },

    // The browser may clear a site's storage when short of room: asked once
    // to keep this one's, on the first save.
    persist: function () {
      if (QUELM.persistAsked || !navigator.storage || !navigator.storage.persist) return;
      QUELM.persistAsked = true;
      navigator.storage.persist().catch(function () {});
    },

    download: function (name, text) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([text], { type: 'application/x-quelm-replay' }));
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 1000);
    },

    // A replay file dropped on the page or picked: played on a fresh page.
    // The replay the page plays, chosen once before the game starts from
    // its address (&replay=): a file of this same site, one of the page's
    // own runs (stored:NAME) or one dropped on the page or picked
    // (dropped:, kept by playFile for the fresh page). {name, text}, or null.
    replay: null,
    chooseReplay: function () {
      var given = new URLSearchParams(location.search).get('replay');
      if (!given) return;
      if (given.startsWith('dropped:')) {
        try {
          QUELM.replay = JSON.parse(sessionStorage.getItem('quelm:dropped') || 'null');
        } catch (e) {}
      } else if (given.startsWith('stored:')) {
        var text = localStorage.getItem('quelm:replay:' + given.slice(7));
        if (text != null) QUELM.replay = { name: given.slice(7), text: text };
      } else {
        QUELM.fetchHere(given, 'replay', function (text, url) {
          QUELM.replay = { name: url.pathname.split('/').pop(), text: text };
        });
      }
    },

    playFile: function (file) {
      file.text().then(function (text) {
        try {
          sessionStorage.setItem('quelm:dropped', JSON.stringify({ name: file.name, text: text }));
        } catch (e) {
          console.warn('quelm: the replay is too large to play here: ' + file.name);
          return;
        }
        location.search = '?replay=dropped:';
      });
    },
  },

  // The score file is one item of the page's localStorage, its bytes in hex.
  // An item that is no hex (an odd length, other letters) is a file that
  // cannot be read: the game plays on with it as such, and it is never
  // written over. Storage the page may not use at all reads as no file.
  quelm_store_read__deps: ['$QUELM'],
  quelm_store_read: function (name, data, size) {
    var bytes = QUELM.stored(UTF8ToString(name));
    if (typeof bytes == 'number') return bytes;
    var n = Math.min(size, bytes.length);
    HEAPU8.set(bytes.subarray(0, n), data);
    return n;
  },

  quelm_store_write__deps: ['$QUELM'],
  quelm_store_write: function (name, data, size) {
    var key = UTF8ToString(name);
    if (QUELM.stored(key) === -2) return 2;
    try {
      localStorage.setItem('quelm:' + key, QUELM.hex.encode(HEAPU8.subarray(data, data + size)));
      return 1;
    } catch (e) {
      return 0; // full, or storage turned off
    }
  },

  quelm_note: function (text) {
    var t = UTF8ToString(text);
    console.warn('quelm: ' + t);
    document.getElementById('note').textContent = t;
  },

  // The runs' replays: one storage item each ('quelm:replay:NAME', the text
  // as written) and an index of them, newest last, with the hall-of-fame
  // runs marked; past the last 50 the oldest unmarked ones go.
  quelm_replay_keep__deps: ['$QUELM'],
  quelm_replay_keep: function (name, data, size, claimed) {
    name = UTF8ToString(name);
    var text = new TextDecoder().decode(HEAPU8.subarray(data, data + size));
    var kept = QUELM.keepReplay(name, text, claimed != 0);
    if (kept && claimed && !QUELM.offered) {
      QUELM.offered = name;
      QUELM.offerToBoard();
    }
  },

  quelm_replay_taken__deps: ['$QUELM'],
  quelm_replay_taken: function (stem) {
    stem = UTF8ToString(stem);
    return QUELM.replayIndex().some(function (r) {
      return r.name == stem + '.replay' || r.name.startsWith(stem + '-');
    }) ? 1 : 0;
  },

  quelm_replay_rename__deps: ['$QUELM'],
  quelm_replay_rename: function (from, to) {
    QUELM.renameReplay(UTF8ToString(from), UTF8ToString(to));
  },

  quelm_replay_given__deps: ['$QUELM', 'malloc'],
  quelm_replay_given: function (name) {
    var r = QUELM.replay;
    if (!r || r.text == null) return 0;
    HEAP32[name >> 2] = QUELM.copyOut(r.name || 'replay');
    return QUELM.copyOut(r.text);
  },
});
