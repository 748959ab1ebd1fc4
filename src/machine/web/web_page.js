// The browser's side of the browser machine (web_machine.h), the page's
// own part: its state, the events it hands the machine, the machine's sleep,
// the page's address and set-up, the clock and the program's end. What the
// game sees of the page goes through web_js.h. The rest of the page's rules
// are in files by job, each an object merged into QUELM here: web_keys.js
// (keyboard, mouse, pointer lock, full screen), web_touch.js (fingers),
// web_pads.js (gamepads), web_sound.js (Web Audio), web_store.js (the
// browser's storage, the replays), web_files.js (export and import),
// web_board.js (the world's hall of fame), web_canvas.js (the picture and the
// bands), and web_layout.js (where everything goes).
mergeInto(LibraryManager.library, {
  $QUELM__deps: ['$QuelmLayout', '$QuelmKeys', '$QuelmTouch', '$QuelmPads', '$QuelmSound', '$QuelmStore', '$QuelmBoard', '$QuelmFiles', '$QuelmCanvas'],
  // One object of the page's state and rules, from the files by job.
  // Before the game starts: the replay to play and the input script.
  $QUELM__postset: 'Object.assign(QUELM, QuelmKeys, QuelmTouch, QuelmPads, QuelmSound, QuelmStore, ' +
                   'QuelmBoard, QuelmFiles, QuelmCanvas);' +
                   'addOnPreRun(function () { QUELM.chooseReplay(); QUELM.chooseScript(); });',
  $QUELM: {
    events: [],      // what the browser saw, for the machine's next poll
    active: true,    // the page is visible and has the focus
    params: null,    // the page's address's query, at start
    clockBase: null, // seconds of the civil time the run starts at, if not now
    over: false,     // the game has ended or halted
    restartMs: 4000, // an ended program's text shown this long before the title again
    kind: null,      // the event kinds, by name (quelm_init_page)
    state: null,     // the game's states, by name
    gameState: 0,    // what the game is busy with now (quelm_game_state)

    // An event for the machine: its type, up to five numbers, a key's code.
    // Stamped with when the page saw it: the machine hands it to the game
    // after every interrupt due before then, and none due after.
    push: function (type, values, code) {
      QUELM.events.push([type, values || [], code || '', performance.now()]);
      QUELM.wake();
    },

    // The machine, if asleep, wakes now (quelm_sleep).
    wakeUp: null,
    wake: function () {
      var w = QUELM.wakeUp;
      QUELM.wakeUp = null;
      if (w) w();
    },

    canvas: function () { return document.getElementById('canvas'); },

    // The canvas's own pixels follow its size on the page, device pixels.
    fit: function () {
      QuelmLayout.apply();
      var cv = QUELM.canvas();
      var r = window.devicePixelRatio || 1;
      var w = Math.max(1, Math.round(cv.clientWidth * r));
      var h = Math.max(1, Math.round(cv.clientHeight * r));
      if (cv.width != w || cv.height != h) {
        cv.width = w;
        cv.height = h;
        QUELM.image = null;
        QUELM.wake(); // to draw it at its new size
      }
    },

    setActive: function () {
      var now = !document.hidden && document.hasFocus();
      if (now == QUELM.active) return;
      QUELM.active = now;
      if (!now) QUELM.machineKeys = {};
      QUELM.push(QUELM.kind.FOCUS, [now ? 1 : 0]);
    },

    // A file of this same site, fetched before the game starts: `took` has
    // its text; anything else is said on the console and the game starts
    // without it.
    fetchHere: function (given, what, took) {
      var url = new URL(given, location.href);
      if (url.origin !== location.origin) {
        console.warn('quelm: ' + what + 's come from this site only: ' + given);
        return;
      }
      addRunDependency(what);
      fetch(url).then(function (r) {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.text();
      }).then(function (text) {
        took(text, url);
      }).catch(function (e) {
        console.warn('quelm: cannot fetch the ' + what + ' ' + given + ': ' + e.message);
      }).finally(function () {
        removeRunDependency(what);
      });
    },

    // A test's or a shared run's input script (&input=FILE).
    script: null,
    chooseScript: function () {
      var name = new URLSearchParams(location.search).get('input');
      if (name) QUELM.fetchHere(name, 'input script', function (text) { QUELM.script = text; });
    },

    setting: function (name) {
      try { return localStorage.getItem('quelm:' + name); } catch (e) { return null; }
    },

    copyOut: function (s) {
      var n = lengthBytesUTF8(s) + 1;
      var p = _malloc(n);
      stringToUTF8(s, p, n);
      return p;
    },
  },

  quelm_init_page__deps: ['$QUELM'],
  quelm_init_page: function (kinds, states) {
    // The numbers the machine and the page share, by name (web_js.h).
    var named = function (text) {
      var out = {};
      UTF8ToString(text).trim().split(/\s+/).forEach(function (w) {
        var kv = w.split('=');
        out[kv[0]] = Number(kv[1]);
      });
      return out;
    };
    QUELM.kind = named(kinds);
    QUELM.state = named(states);
    QUELM.stateNames = [];
    for (var n in QUELM.state) QUELM.stateNames[QUELM.state[n]] = n.toLowerCase();
    QUELM.params = new URLSearchParams(location.search);
    var cv = QUELM.canvas();
    QUELM.fit();
    if (typeof ResizeObserver != 'undefined') new ResizeObserver(QUELM.fit).observe(cv);
    window.addEventListener('resize', QUELM.fit);
    QUELM.setupKeys(cv);
    document.addEventListener('visibilitychange', QUELM.setActive);
    window.addEventListener('focus', QUELM.setActive);
    window.addEventListener('blur', QUELM.setActive);
    // "click to play": a click or a tap on a frozen page gives it the focus
    // (a frame of another site's page does not take it by itself).
    document.getElementById('screen').addEventListener('pointerdown', function (e) {
      if (!document.hasFocus()) window.focus();
      if (e.target.closest && e.target.closest('#touch, #menu, #menubtn')) return; // the controls keep their own
      cv.focus({ preventScroll: true });
    });
    QuelmLayout.setup();
    QUELM.setupTouch();
    QUELM.setupReplays();
    QUELM.setupFiles();
    QUELM.setupSound();
    QUELM.active = true;
    QUELM.setActive();
    window.quelm.state = 'running';
  },

  quelm_param_number__deps: ['$QUELM'],
  quelm_param_number: function (name, otherwise) {
    var v = QUELM.params.get(UTF8ToString(name));
    if (v == null || !/^\d+$/.test(v)) return otherwise;
    return Number(v);
  },

  quelm_param_text__deps: ['$QUELM', 'malloc'],
  quelm_param_text: function (name) {
    var v = QUELM.params.get(UTF8ToString(name));
    return v == null ? 0 : QUELM.copyOut(v);
  },

  quelm_setting__deps: ['$QUELM', 'malloc'],
  quelm_setting: function (name) {
    var v = QUELM.setting(UTF8ToString(name));
    return v == null ? 0 : QUELM.copyOut(v);
  },

  quelm_args__deps: ['$QUELM', 'malloc'],
  quelm_args: function () {
    var given = QUELM.params.get('args');
    if (!given) return 0;
    var words = given.split(/[\s,]+/).filter(function (w) { return w.length > 0; });
    if (!words.length) return 0;
    // NUL between the words, two at the end.
    return QUELM.copyOut(words.join('\0') + '\0');
  },

  quelm_script__deps: ['$QUELM', 'malloc'],
  quelm_script: function () {
    return QUELM.script != null ? QUELM.copyOut(QUELM.script) : 0;
  },

  quelm_now: function () { return performance.now(); },

  quelm_poll__deps: ['$QUELM'],
  quelm_poll: function (v, code, len, before, at) {
    if (!QUELM.events.length) QUELM.readPads();
    var e = QUELM.events[0];
    if (!e || e[3] > before) return 0;
    QUELM.events.shift();
    for (var i = 0; i < 5; i++) HEAP32[(v >> 2) + i] = e[1][i] | 0;
    stringToUTF8(e[2], code, len);
    HEAPF64[at >> 3] = e[3];
    return e[0];
  },

  // How the player's input met machine time, for the tests: the longest an
  // event waited for the machine, and the furthest it was handed to the game
  // from its place between two interrupts (0 or less: never).
  quelm_input_timing: function (waited, off) {
    window.quelm.inputWaitedMs = waited;
    window.quelm.inputOffMs = off;
  },

  // The machine's sleep: a timer, cut short by anything the page has for
  // it (a key, the pointer, a finger, the focus, a new size), so that the
  // machine may sleep until the game's next picture and still take the
  // player's input the moment it comes.
  quelm_sleep__deps: ['$QUELM', '$callUserCallback'],
  quelm_sleep: function (ms) {
    Asyncify.handleSleep(function (wakeUp) {
      var done = false, timer;
      // As emscripten's own timers do: the machine's exit, thrown from the
      // game's depths, ends here rather than in the browser's console.
      var resume = function () {
        if (done) return;
        done = true;
        clearTimeout(timer);
        if (QUELM.wakeUp === soon) QUELM.wakeUp = null;
        callUserCallback(wakeUp);
      };
      // Woken early, it runs as a task of its own, not inside the event's
      // handler, which then goes on as it would.
      var soon = function () { setTimeout(resume, 0); };
      timer = setTimeout(resume, ms);
      QUELM.wakeUp = soon;
      window.quelm.sleeps = (window.quelm.sleeps || 0) + 1;
    });
  },

  quelm_game_state__deps: ['$QUELM'],
  quelm_game_state: function (state) {
    QUELM.gameState = state;
    document.body.dataset.game = QUELM.stateNames[state] || 'title';
  },

  quelm_console: function (text) {
    document.getElementById('console').textContent += UTF8ToString(text);
  },

  quelm_warn: function (text) { console.warn(UTF8ToString(text)); },

  quelm_shot: function (rgb) {
    var bytes = HEAPU8.subarray(rgb, rgb + 320 * 200 * 3);
    var s = '';
    for (var i = 0; i < bytes.length; i += 8192)
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    window.quelm.shot = btoa(s);
  },

  quelm_ended__deps: ['$QUELM'],
  quelm_ended: function (code, halted) {
    QUELM.over = true;
    window.quelm.exitCode = code;
    window.quelm.state = halted ? 'halted' : 'ended';
    if (QUELM.locked) document.exitPointerLock();
    if (halted) return;
    document.getElementById('screen').classList.add('ended');
    document.body.dataset.game = 'ended';
    // No dead end: what the program printed stays a moment, then the title
    // plays again by itself (a replay's end goes to the game's own title).
    // A run with a script is a test's, one given the game's options shows
    // what they print, and a failed start keeps its reason.
    if (code != 0 || QUELM.params.get('input') || QUELM.params.get('args')) return;
    QUELM.params.delete('replay');
    QUELM.params.delete('live');
    var again = location.pathname + (QUELM.params.toString() ? '?' + QUELM.params : '');
    setTimeout(function () { location.replace(again); }, QUELM.restartMs);
  },

  quelm_set_clock__deps: ['$QUELM'],
  quelm_set_clock: function (seconds) { QUELM.clockBase = seconds; },

  quelm_local_time__deps: ['$QUELM'],
  quelm_local_time: function (f, elapsed) {
    var d, v;
    if (QUELM.clockBase != null) {
      d = new Date((QUELM.clockBase + elapsed) * 1000);
      v = [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), d.getUTCHours(),
           d.getUTCMinutes(), d.getUTCSeconds()];
    } else {
      d = new Date();
      v = [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(),
           d.getSeconds()];
    }
    for (var i = 0; i < 6; i++) HEAP32[(f >> 2) + i] = v[i];
  },

  quelm_seed_seconds__deps: ['$QUELM'],
  quelm_seed_seconds: function (elapsed) {
    if (QUELM.clockBase != null) return QUELM.clockBase + elapsed;
    return Math.floor(Date.now() / 1000);
  },
});
