// The browser's side of the browser machine (web_machine.h): the page's
// canvas, its keyboard, mouse and focus, full screen, Web Audio, the
// browser's storage and the page's address. What the game sees of all this
// goes through web_js.h; the page's own rules (which keys the browser keeps,
// taking the pointer, full screen) are kept here, where the browser's
// events arrive.
mergeInto(LibraryManager.library, {
  $QUELM__deps: ['$QuelmLayout'],
  $QUELM: {
    events: [],      // what the browser saw, for the machine's next poll
    active: true,    // the page is visible and has the focus
    mouseInUse: false,
    locked: false,   // the pointer is ours (Pointer Lock)
    released: false, // the player let it go (Ctrl+F10)
    swallowed: 0,    // buttons whose press took the pointer
    machineKeys: {}, // codes down whose key was the page's, not the game's
    lastEsc: -1e9,   // when the last Escape press came
    synthEsc: -1e9,  // when an Escape was made up for a lost press
    leftFullscreen: -1e9, // when the page itself last left full screen
    motionRest: [0, 0],
    image: null,
    audio: null,
    params: null,    // the page's address's query, at start
    clockBase: null, // seconds of the civil time the run starts at, if not now
    over: false,     // the game has ended or halted
    restartMs: 4000, // an ended program's text shown this long before the title again
    said: ['', ''],  // what the bands over the picture say (quelm_osd)

    // Keys that are the browser's even while the game runs: reload and the
    // developer tools. Every other key goes to the game alone.
    browserKeeps: function (e) {
      if (e.code == 'F5' || e.code == 'F12') return true;
      // Ctrl with a letter is the browser's, but for the pause's own keys.
      if ((e.ctrlKey || e.metaKey) && /^Key[A-Z]$/.test(e.code))
        return !/^Key[RDSNU]$/.test(e.code);
      return false;
    },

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
      QUELM.push(6, [now ? 1 : 0]);
    },

    // Sound starts on the player's first key or click, as browsers ask. It
    // plays in an AudioWorklet, off the page's thread, fed with the samples
    // by postMessage (no shared memory, so the page needs no cross-origin
    // isolation); where there is no worklet, a ScriptProcessorNode plays
    // from a ring on the page's thread.
    startAudio: function () {
      QUELM.watchPads();
      if (QUELM.audio || typeof AudioContext == 'undefined') return;
      var ctx;
      try {
        ctx = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
      } catch (e) {
        return;
      }
      var a = { ctx: ctx, count: 0, ready: false, kind: '' };
      QUELM.audio = a;
      if (ctx.state != 'running' && !QUELM.muted) ctx.resume();
      if (ctx.audioWorklet && typeof AudioWorkletNode != 'undefined' && !QUELM.params.get('noworklet')) {
        var url = URL.createObjectURL(new Blob([QUELM.workletSource], { type: 'text/javascript' }));
        ctx.audioWorklet.addModule(url).then(function () {
          var node = new AudioWorkletNode(ctx, 'quelm-output', { numberOfInputs: 0, outputChannelCount: [1] });
          // What the worklet has played, told every few blocks: the queue's size.
          node.port.onmessage = function (ev) { a.count = Math.max(0, a.posted - ev.data); };
          node.connect(ctx.destination);
          a.node = node;
          a.posted = 0;
          a.kind = 'AudioWorklet';
          a.ready = true;
        }).catch(function () { QUELM.scriptProcessor(a); }).finally(function () {
          URL.revokeObjectURL(url);
        });
      } else {
        QUELM.scriptProcessor(a);
      }
    },

    // The worklet: a ring of the samples posted to it, silence when dry; it
    // says how many it has taken, about every 20 ms.
    workletSource: [
      'class QuelmOutput extends AudioWorkletProcessor {',
      '  constructor() {',
      '    super();',
      '    this.ring = new Float32Array(48000); this.head = 0; this.count = 0; this.taken = 0; this.told = 0;',
      '    this.port.onmessage = (e) => {',
      '      if (e.data === "clear") { this.taken += this.count; this.count = 0; return; }',
      '      const s = e.data, size = this.ring.length;',
      '      let n = Math.min(s.length, size - this.count), tail = (this.head + this.count) % size;',
      '      for (let i = 0; i < n; i++) { this.ring[tail] = s[i]; tail = (tail + 1) % size; }',
      '      this.taken += s.length - n; this.count += n;',
      '    };',
      '  }',
      '  process(inputs, outputs) {',
      '    const out = outputs[0][0], size = this.ring.length;',
      '    for (let i = 0; i < out.length; i++) {',
      '      if (this.count > 0) { out[i] = this.ring[this.head]; this.head = (this.head + 1) % size; this.count--; this.taken++; }',
      '      else out[i] = 0;',
      '    }',
      '    if (currentFrame - this.told >= 960) { this.told = currentFrame; this.port.postMessage(this.taken); }',
      '    return true;',
      '  }',
      '}',
      'registerProcessor("quelm-output", QuelmOutput);',
    ].join('\n'),

    scriptProcessor: function (a) {
      a.ring = new Float32Array(48000);
      a.head = 0;
      a.count = 0;
      // Plays from the queue the machine fills every game tick (web_audio.cpp
      // keeps it near its target); silence when it runs dry.
      var node = a.ctx.createScriptProcessor(1024, 0, 1);
      node.onaudioprocess = function (ev) {
        var out = ev.outputBuffer.getChannelData(0), size = a.ring.length;
        for (var i = 0; i < out.length; i++) {
          if (a.count > 0) {
            out[i] = a.ring[a.head];
            a.head = (a.head + 1) % size;
            a.count--;
          } else {
            out[i] = 0;
          }
        }
      };
      node.connect(a.ctx.destination);
      a.node = node;
      a.kind = 'ScriptProcessor';
      a.ready = true;
    },

    // From a sound's trigger to the loudspeaker: the queue before it, the
    // context's own processing and the output device's, in milliseconds.
    noteLatency: function (a) {
      var q = a.count / 48, base = (a.ctx.baseLatency || 0) * 1000, out = (a.ctx.outputLatency || 0) * 1000;
      window.quelm.audio = { output: a.kind, queueMs: q, baseLatencyMs: base, outputLatencyMs: out,
                             latencyMs: q + base + out };
    },

    key: function (e, down) {
      if (QUELM.over) return; // the game has ended: the keys are the page's again
      if (e.target && e.target.id == 'typed') return; // the initials' field types its own
      QUELM.startAudio();
      var code = e.code;
      if (down) {
        // The page's own keys: full screen, and the pointer let go. The game
        // sees neither their press nor their release.
        if (code == 'F11' || (e.altKey && (code == 'Enter' || code == 'NumpadEnter'))) {
          QUELM.machineKeys[code] = true;
          e.preventDefault();
          if (!e.repeat) QUELM.toggleFullscreen();
          return;
        }
        if (code == 'F10' && e.ctrlKey) {
          QUELM.machineKeys[code] = true;
          e.preventDefault();
          if (!e.repeat && !document.fullscreenElement) {
            QUELM.released = !QUELM.released;
            if (QUELM.released && QUELM.locked) document.exitPointerLock();
          }
          return;
        }
        if (code == 'Escape') {
          var t = performance.now();
          QUELM.lastEsc = t;
          // The press the browser kept when it let the pointer go has been
          // made up for already.
          if (t - QUELM.synthEsc < 500) {
            QUELM.machineKeys[code] = true;
            e.preventDefault();
            return;
          }
        }
      } else if (QUELM.machineKeys[code]) {
        delete QUELM.machineKeys[code];
        e.preventDefault();
        return;
      }
      if (!QUELM.browserKeeps(e)) e.preventDefault();
      if (!down) {
        QUELM.push(2, [], code);
        return;
      }
      var chars = Array.from(e.key || '');
      var typed = chars.length == 1 ? chars[0].codePointAt(0) : 0;
      // AltGr as the desktop tells it: the key itself names it, or the
      // modifier is on.
      var altgr = e.key == 'AltGraph' || e.getModifierState('AltGraph');
      QUELM.push(1, [e.repeat ? 1 : 0, typed, e.getModifierState('CapsLock') ? 1 : 0,
                     e.getModifierState('NumLock') ? 1 : 0, altgr ? 1 : 0], code);
    },

    // The browser lets the pointer go on Escape and may keep that press from
    // the page. A lock lost that way, with the page still active, is the
    // player's Escape: the game gets it as a press of its own Esc key.
    lockChanged: function () {
      var now = document.pointerLockElement === QUELM.canvas();
      var was = QUELM.locked;
      QUELM.locked = now;
      QUELM.motionRest = [0, 0];
      if (was && !now && !QUELM.released && !QUELM.over && !document.hidden &&
          document.hasFocus()) {
        var t = performance.now();
        // Not when the page itself left full screen (which may take the
        // pointer lock with it), nor when the Escape reached the page.
        if (t - QUELM.lastEsc > 500 && t - QUELM.leftFullscreen > 500) {
          QUELM.synthEsc = t;
          QUELM.push(1, [0, 27], 'Escape');
          QUELM.push(2, [], 'Escape');
        }
      }
    },

    // The page offers something to click: the pointer is the player's again
    // (no Esc for the game: the page let it go), until a click on the picture.
    letPointerGo: function () {
      if (!QUELM.locked) return;
      QUELM.released = true;
      document.exitPointerLock();
    },

    capture: function () {
      var cv = QUELM.canvas();
      if (!QUELM.mouseInUse || QUELM.locked || !cv.requestPointerLock) return;
      try {
        var p = cv.requestPointerLock();
        if (p && p.catch) p.catch(function () {});
      } catch (e) {}
    },

    button: function (e, down) {
      if (QUELM.over) return;
      // A finger's mouse events, if a browser sends them anyway: not the mouse.
      if (performance.now() - QUELM.lastTouch < 1000) return;
      QUELM.startAudio();
      var b = e.button == 0 ? 1 : e.button == 2 ? 2 : 0;
      if (!b || !QUELM.mouseInUse) return;
      e.preventDefault();
      if (!down) {
        if (QUELM.swallowed & b) QUELM.swallowed &= ~b;
        else QUELM.push(5, [b]);
        return;
      }
      if (!QUELM.locked) {
        // The click that takes the pointer is the page's, not the game's.
        QUELM.swallowed |= b;
        QUELM.released = false;
        QUELM.capture();
        return;
      }
      QUELM.push(4, [b]);
    },

    motion: function (e) {
      if (!QUELM.locked) return;
      // Motion comes in CSS pixels; the picture's size is in the canvas's own.
      var cv = QUELM.canvas();
      var r = cv.clientWidth > 0 ? cv.width / cv.clientWidth : 1;
      var rest = QUELM.motionRest;
      var x = e.movementX * r + rest[0], y = e.movementY * r + rest[1];
      var dx = Math.trunc(x), dy = Math.trunc(y);
      rest[0] = x - dx;
      rest[1] = y - dy;
      if (dx || dy) QUELM.push(3, [dx, dy]);
    },

    toggleFullscreen: function () {
      var page = document.getElementById('screen');
      if (document.fullscreenElement) {
        QUELM.leftFullscreen = performance.now();
        document.exitFullscreen().catch(function () {});
        return;
      }
      if (!page.requestFullscreen) return;
      // Full screen always has the mouse. The pointer is asked for first,
      // while the player's key or click still counts as a gesture.
      QUELM.released = false;
      QUELM.capture();
      page.requestFullscreen({ navigationUI: 'hide' }).then(function () {
        // In full screen Escape can be the game's alone (a long press still
        // leaves).
        if (navigator.keyboard && navigator.keyboard.lock)
          navigator.keyboard.lock(['Escape']).catch(function () {});
      }).catch(function () {});
    },

    // ---- touch: Pointer Events, never the pointer lock ----
    touch: false,      // the touch controls are on show
    aimPointer: null,  // the finger that points the aim
    lastTouch: -1e9,   // when a finger last came down (its mouse events are not the mouse's)
    gameState: 0,      // what the game is busy with (quelm_game_state)
    held: {},          // the fire zones' keys held, by finger

    // Taps and drags on the sky point the aim (the setting quelm:aimOffset
    // puts it that many CSS pixels above the finger, so the finger does not
    // hide it).
    sky: function (e, kind) {
      if (e.pointerType != 'touch' || QUELM.over) return;
      e.preventDefault(); // no mouse events after it: a finger never takes the pointer
      QUELM.showTouch();
      QUELM.lastTouch = performance.now();
      if (kind == 'down') {
        QUELM.startAudio();
        // On the title a tap on the picture plays, as any key does (a game
        // of three bases); it points nothing.
        if (QUELM.gameState == 0) {
          QUELM.tapKeys([['Enter', 13]]);
          return;
        }
        QUELM.aimPointer = e.pointerId;
      } else if (e.pointerId != QUELM.aimPointer) {
        return;
      }
      if (kind == 'up') {
        QUELM.aimPointer = null;
        QUELM.push(7, [0, 0, 0]);
        return;
      }
      var cv = QUELM.canvas(), r = cv.getBoundingClientRect();
      var k = cv.clientWidth > 0 ? cv.width / cv.clientWidth : 1;
      var lift = Number(QUELM.setting('aimOffset') || 0);
      QUELM.push(7, [Math.round((e.clientX - r.left) * k),
                     Math.round((e.clientY - r.top - lift) * k), 1]);
    },

    setting: function (name) {
      try { return localStorage.getItem('quelm:' + name); } catch (e) { return null; }
    },

    // A key of the PC keyboard pressed by a button: down, or up.
    padKey: function (code, down, typed) {
      if (down) QUELM.push(1, [0, typed || 0], code);
      else QUELM.push(2, [], code);
    },

    // The keys a prompt button types: its codes, the last one tapped with
    // the others held (Ctrl+R).
    tapKeys: function (codes) {
      QUELM.startAudio();
      var last = codes[codes.length - 1];
      for (var i = 0; i < codes.length - 1; i++) QUELM.padKey(codes[i], true);
      QUELM.padKey(last[0], true, last[1]);
      // Held as a finger holds it: the game looks at the keys once a frame.
      setTimeout(function () {
        QUELM.padKey(last[0], false);
        for (var i = codes.length - 2; i >= 0; i--) QUELM.padKey(codes[i], false);
      }, 120);
    },

    // The touch controls on show, and the bands in the fingers' words.
    showTouch: function () {
      if (QUELM.touch) return;
      QUELM.touch = true;
      document.body.classList.add('touch');
      QUELM.push(8);
      QUELM.fit();
    },

    setupTouch: function () {
      var pad = document.getElementById('touch');
      if (!pad) return;
      var cv = QUELM.canvas();
      cv.addEventListener('pointerdown', function (e) { QUELM.sky(e, 'down'); });
      cv.addEventListener('pointermove', function (e) { QUELM.sky(e, 'move'); });
      cv.addEventListener('pointerup', function (e) { QUELM.sky(e, 'up'); });
      cv.addEventListener('pointercancel', function (e) { QUELM.sky(e, 'up'); });
      // The fire zones: each holds its key while a finger is on it, several at once.
      pad.querySelectorAll('[data-hold]').forEach(function (b) {
        var code = b.dataset.hold;
        var down = function (e) {
          e.preventDefault();
          QUELM.lastTouch = performance.now();
          QUELM.startAudio();
          b.setPointerCapture && b.setPointerCapture(e.pointerId);
          if (!QUELM.held[e.pointerId]) {
            QUELM.held[e.pointerId] = code;
            QUELM.padKey(code, true, code.charCodeAt(3) + 32);
          }
        };
        var up = function (e) {
          e.preventDefault();
          if (QUELM.held[e.pointerId] != code) return;
          delete QUELM.held[e.pointerId];
          QUELM.padKey(code, false);
        };
        b.addEventListener('pointerdown', down);
        b.addEventListener('pointerup', up);
        b.addEventListener('pointercancel', up);
      });
      // The pause and the prompts: a tap types the keys.
      document.querySelectorAll('[data-tap]').forEach(function (b) {
        b.addEventListener('pointerdown', function (e) {
          e.preventDefault();
          QUELM.lastTouch = performance.now();
          QUELM.tapKeys(JSON.parse(b.dataset.tap));
        });
      });
      // The setting: the aim at the finger (the default) or this far above it,
      // kept in the browser's storage.
      var lift = document.getElementById('aimlift');
      var showLift = function () {
        lift.textContent = Number(QUELM.setting('aimOffset') || 0) ? 'aim: above the finger' : 'aim: at the finger';
      };
      showLift();
      lift.addEventListener('click', function () {
        try {
          localStorage.setItem('quelm:aimOffset', Number(QUELM.setting('aimOffset') || 0) ? '0' : '48');
        } catch (e) {}
        showLift();
      });
      // The initials: the system's keyboard, through a text field; what it
      // types reaches the game as keys.
      var field = document.getElementById('typed');
      document.getElementById('letters').addEventListener('pointerdown', function (e) {
        e.preventDefault();
        field.value = '';
        field.focus();
      });
      field.addEventListener('input', function (e) {
        var text = field.value;
        field.value = '';
        if (e.inputType == 'deleteContentBackward') {
          QUELM.tapKeys([['Backspace', 8]]);
          return;
        }
        var at = 0;
        Array.from(text).forEach(function (ch) {
          var code = /[a-z]/i.test(ch) ? 'Key' + ch.toUpperCase() : /[0-9]/.test(ch) ? 'Digit' + ch :
                     ch == ' ' ? 'Space' : null;
          if (!code) return;
          // One after another, as fingers type them.
          setTimeout(function () { QUELM.tapKeys([[code, ch.toUpperCase().charCodeAt(0)]]); }, at);
          at += 250;
        });
      });
      field.addEventListener('keydown', function (e) {
        if (e.key == 'Enter') {
          e.preventDefault();
          field.blur();
          QUELM.tapKeys([['Enter', 13]]);
        }
      });
      // A screen whose main pointer is a finger is touched from the start.
      if (window.matchMedia && matchMedia('(pointer: coarse)').matches) QUELM.showTouch();
      else if (navigator.maxTouchPoints > 0) {
        // A touch screen beside a mouse: the controls on the first touch.
        window.addEventListener('pointerdown', function (e) {
          if (e.pointerType == 'touch') QUELM.showTouch();
        }, true);
      }
    },

    // ---- gamepads: the browser's standard mapping, as the desktop's pad ----
    // The fire buttons X, A, B are S, D and F; the d-pad and the left stick
    // the cursor keys, the stick pushed nearly all the way also Shift; Start
    // is Esc in play and Enter in the pause and on the title (with Back held
    // in the pause, Ctrl+D); on the title any button starts a game.
    pads: 0,          // pads plugged in
    padLast: 0,       // when they were last read
    padKeys: {},      // what each pad's button holds down: 'pad.button' -> code
    padHeld: {},      // the keys the pads hold, by code, for the directions and Shift
    padQuit: false,

    gamepadKey: function (code, down) {
      var typed = code == 'Enter' ? 13 : code == 'Escape' ? 27 : /^Key/.test(code) ? code.charCodeAt(3) + 32 : 0;
      QUELM.padKey(code, down, typed);
    },

    // A pad unplugged, or the page lost: what the pads held goes up.
    letPadsGo: function () {
      for (var id in QUELM.padKeys) if (QUELM.padKeys[id] != 'none') QUELM.padKey(QUELM.padKeys[id], false);
      for (var code in QUELM.padHeld) QUELM.padKey(code, false);
      QUELM.padKeys = {};
      QUELM.padHeld = {};
    },

    padSet: function (code, down) {
      if (!!QUELM.padHeld[code] == down) return;
      if (down) QUELM.padHeld[code] = true;
      else delete QUELM.padHeld[code];
      QUELM.gamepadKey(code, down);
    },

    // Gamepads are watched for from the player's first key, click or tap on:
    // a page that listens for them has the browser look at the pads sixty
    // times a second (1.5 to 2% of a core here), which a page left on its
    // title, or never played with a pad, need not pay for. A pad's buttons
    // do not start a page's sound either, so its player clicks or taps first.
    watchingPads: false,
    watchPads: function () {
      if (QUELM.watchingPads) return;
      QUELM.watchingPads = true;
      window.addEventListener('gamepadconnected', function () { QUELM.pads++; });
      window.addEventListener('gamepaddisconnected', function () {
        QUELM.pads = Math.max(0, QUELM.pads - 1);
        QUELM.letPadsGo();
      });
    },

    readPads: function () {
      var now = performance.now();
      if (!QUELM.pads || now - QUELM.padLast < 8 || !navigator.getGamepads) return;
      QUELM.padLast = now;
      var dirs = { ArrowUp: false, ArrowDown: false, ArrowLeft: false, ArrowRight: false }, fast = false;
      var pads = navigator.getGamepads();
      for (var p = 0; p < pads.length; p++) {
        var g = pads[p];
        if (!g || g.mapping != 'standard') continue;
        var b = function (i) { return !!(g.buttons[i] && g.buttons[i].pressed); };
        var x = g.axes[0] || 0, y = g.axes[1] || 0;
        dirs.ArrowUp = dirs.ArrowUp || b(12) || y < -0.35;
        dirs.ArrowDown = dirs.ArrowDown || b(13) || y > 0.35;
        dirs.ArrowLeft = dirs.ArrowLeft || b(14) || x < -0.35;
        dirs.ArrowRight = dirs.ArrowRight || b(15) || x > 0.35;
        fast = fast || Math.max(Math.abs(x), Math.abs(y)) > 0.8;
        QUELM.padQuit = b(8);
        for (var i = 0; i < g.buttons.length; i++) {
          if (i >= 12 && i <= 15) continue;
          var id = g.index + '.' + i, was = QUELM.padKeys[id];
          if (!b(i)) {
            if (was && was != 'none') QUELM.gamepadKey(was, false);
            delete QUELM.padKeys[id];
            continue;
          }
          if (was) continue;
          var state = QUELM.gameState, k = null;
          if (i == 2) k = 'KeyS';
          else if (i == 0) k = 'KeyD';
          else if (i == 1) k = 'KeyF';
          else if (i == 9) {
            if (state == 2 && QUELM.padQuit) {
              QUELM.tapKeys(['ControlLeft', ['KeyD', 100]]);
              QUELM.padKeys[id] = 'none';
              continue;
            }
            k = state == 1 ? 'Escape' : 'Enter';
          }
          if (!k && state == 0) k = 'Enter';
          if (!k) continue;
          QUELM.startAudio();
          QUELM.padKeys[id] = k;
          QUELM.gamepadKey(k, true);
        }
      }
      for (var d in dirs) QUELM.padSet(d, dirs[d]);
      QUELM.padSet('ShiftLeft', fast && (dirs.ArrowUp || dirs.ArrowDown || dirs.ArrowLeft || dirs.ArrowRight));
    },

    // ---- replays in the browser's storage ----
    replayIndex: function () {
      try {
        return JSON.parse(localStorage.getItem('quelm:replays') || '[]');
      } catch (e) {
        return [];
      }
    },

    // ---- the world's hall of fame: a board (?board=URL) proves and ranks ----
    // A run that entered the hall of fame offers to be sent; nothing is ever
    // sent but by that click.
    boardUrl: function () {
      var b = QUELM.params.get('board');
      if (!b) return null;
      try {
        return new URL(b, location.href);
      } catch (e) {
        return null;
      }
    },

    // What is sent is the run's replay under the name it has then: a better
    // entry later in the run renames it.
    offerToBoard: function () {
      var board = QUELM.boardUrl(), box = document.getElementById('board');
      if (!board || !box) return;
      QUELM.letPointerGo();
      var button = document.getElementById('send'), said = document.getElementById('boardsaid');
      box.classList.add('offered');
      said.textContent = '';
      button.disabled = false;
      button.onclick = function () {
        button.disabled = true;
        said.textContent = 'sending\u2026';
        var form = new FormData(), name = QUELM.offered;
        var text = localStorage.getItem('quelm:replay:' + name) || '';
        form.append('replay', new Blob([text], { type: 'application/x-quelm-replay' }), name);
        fetch(new URL('api/v1/runs', board.href.replace(/\/?$/, '/')), { method: 'POST', body: form })
          .then(function (r) {
            return r.json().catch(function () { return {}; }).then(function (j) { return [r.status, j]; });
          }).then(function (a) {
            var status = a[0], j = a[1];
            var entries = (j && j.entries) || [];
            if (status == 201 && entries.length) {
              said.textContent = 'rank ' + entries.map(function (e) { return e.rank; }).join(', ');
            } else {
              said.textContent = 'not taken: ' + ((j && (j.reason || j.error)) || ('HTTP ' + status));
              button.disabled = status == 409;
            }
            window.quelm.board = { status: status, answer: j };
          }).catch(function (e) {
            said.textContent = 'the board cannot be reached: ' + e.message;
            button.disabled = false;
          });
      };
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

    // A replay file dropped on the page or picked: played on a fresh page.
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

    copyOut: function (s) {
      var n = lengthBytesUTF8(s) + 1;
      var p = _malloc(n);
      stringToUTF8(s, p, n);
      return p;
    },
  },

  quelm_init__deps: ['$QUELM'],
  quelm_init: function () {
    QUELM.params = new URLSearchParams(location.search);
    var cv = QUELM.canvas();
    QUELM.fit();
    if (typeof ResizeObserver != 'undefined') new ResizeObserver(QUELM.fit).observe(cv);
    window.addEventListener('resize', QUELM.fit);
    window.addEventListener('keydown', function (e) { QUELM.key(e, true); });
    window.addEventListener('keyup', function (e) { QUELM.key(e, false); });
    cv.addEventListener('mousedown', function (e) { QUELM.button(e, true); });
    window.addEventListener('mouseup', function (e) { QUELM.button(e, false); });
    document.addEventListener('mousemove', QUELM.motion);
    cv.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    document.addEventListener('pointerlockchange', QUELM.lockChanged);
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
    var fs = document.getElementById('fullscreen');
    QuelmLayout.setup();
    QUELM.setupTouch();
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
    window.quelm.replay = function (name) { return localStorage.getItem('quelm:replay:' + name); };
    window.quelm.download = function (name) {
      QUELM.download(name, localStorage.getItem('quelm:replay:' + name) || '');
    };
    if (fs) fs.addEventListener('click', function (e) {
      QUELM.startAudio();
      QUELM.toggleFullscreen();
      fs.blur();
    });
    // &sound=1: every sample rendered, kept for a test to hold against
    // quelm-sim --audio (whether the page's sound has started or not).
    if (QUELM.params.get('sound') == '1') QUELM.keptSound = [];
    window.quelm = window.quelm || {};
    window.quelm.keptSound = function () {
      var all = QUELM.keptSound || [], s = '';
      for (var i = 0; i < all.length; i++) {
        var bytes = new Uint8Array(all[i].buffer, all[i].byteOffset, all[i].byteLength);
        for (var j = 0; j < bytes.length; j += 8192)
          s += String.fromCharCode.apply(null, bytes.subarray(j, j + 8192));
      }
      return btoa(s);
    };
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
    return Module.quelmScript != null ? QUELM.copyOut(Module.quelmScript) : 0;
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

  quelm_mouse_in_use__deps: ['$QUELM'],
  quelm_mouse_in_use: function () { QUELM.mouseInUse = true; },

  quelm_pixel_ratio__deps: ['$QUELM'],
  quelm_pixel_ratio: function () {
    var cv = QUELM.canvas();
    return cv.clientHeight > 0 ? cv.height / cv.clientHeight : window.devicePixelRatio || 1;
  },

  quelm_canvas_size__deps: ['$QUELM'],
  quelm_canvas_size: function (w, h) {
    var cv = QUELM.canvas();
    HEAP32[w >> 2] = cv.width;
    HEAP32[h >> 2] = cv.height;
  },

  // The changed rectangles go on the canvas at once, from the machine's own
  // wake: no animation frame asked for (a page that asks for them keeps the
  // browser drawing at the screen's rate), and a canvas desynchronized from
  // the page's own drawing, so that its new pixels reach the screen without
  // the page being laid out and drawn again.
  quelm_blit__deps: ['$QUELM'],
  quelm_blit: function (pixels, w, h, x, y, rw, rh) {
    var img = QUELM.image, cv = QUELM.canvas();
    if (cv.width != w || cv.height != h) return; // resized: the machine draws it whole next
    // The image lies over the machine's own pixels; a grown memory moves them.
    if (!img || img.ptr != pixels || img.w != w || img.h != h || img.data.buffer != HEAPU8.buffer) {
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4);
      img = QUELM.image = { ptr: pixels, w: w, h: h, data: bytes, image: new ImageData(bytes, w, h) };
    }
    if (!QUELM.context) QUELM.context = cv.getContext('2d', { alpha: false, desynchronized: true });
    QUELM.context.putImageData(img.image, 0, 0, x, y, rw, rh);
  },

  quelm_blitted: function () {
    window.quelm.frames = (window.quelm.frames || 0) + 1;
    if (window.quelm.firstPicture == null) window.quelm.firstPicture = performance.now();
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
    document.body.dataset.game = ['title', 'play', 'paused', 'over'][state] || 'title';
  },

  // A band's canvas is the band's own size, laid where the band goes: no
  // layer over the whole picture for the browser to compose every frame, and
  // none at all while there is nothing to say. Band 0 lies in the middle of
  // the picture, band 1 at its foot; window.quelm.osd is what both say,
  // the middle's first.
  quelm_osd__deps: ['$QUELM'],
  quelm_osd: function (band, text, pixels, cw, ch, x, y, w, h) {
    var cv = document.getElementById(band ? 'osdfoot' : 'osd');
    QUELM.said[band] = UTF8ToString(text);
    window.quelm.osd = QUELM.said.filter(function (t) { return t; }).join('\n');
    if (w <= 0 || h <= 0) {
      cv.style.display = 'none';
      return;
    }
    var game = QUELM.canvas(), k = game.width > 0 ? game.clientWidth / game.width : 1;
    cv.width = w;
    cv.height = h;
    cv.style.left = game.offsetLeft + x * k + 'px';
    cv.style.top = game.offsetTop + y * k + 'px';
    cv.style.width = w * k + 'px';
    cv.style.height = h * k + 'px';
    cv.style.display = 'block';
    // A copy: the band is small and drawn only when it changes.
    var bytes = new Uint8ClampedArray(HEAPU8.buffer.slice(pixels, pixels + w * h * 4));
    cv.getContext('2d').putImageData(new ImageData(bytes, w, h), 0, 0);
  },

  quelm_show_graphics__deps: ['$QUELM'],
  quelm_show_graphics: function (on) {
    document.getElementById('screen').classList.toggle('text', !on);
    if (on) QUELM.fit(); // shown now: its size is the page's from the first frame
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
    if (Module.quelmReplay == null) return 0;
    HEAP32[name >> 2] = QUELM.copyOut(Module.quelmReplayName || 'replay');
    return QUELM.copyOut(Module.quelmReplay);
  },

  quelm_audio_queued__deps: ['$QUELM'],
  quelm_audio_queued: function () {
    var a = QUELM.audio;
    return a && a.ready && a.ctx.state == 'running' ? a.count : -1;
  },

  quelm_audio_clear__deps: ['$QUELM'],
  quelm_audio_clear: function () {
    var a = QUELM.audio;
    if (!a || !a.ready) return;
    if (a.kind == 'AudioWorklet') a.node.port.postMessage('clear');
    a.count = 0;
  },

  quelm_audio_queue__deps: ['$QUELM'],
  quelm_audio_queue: function (samples, n) {
    var a = QUELM.audio;
    if (!a || !a.ready) return;
    if (a.kind == 'AudioWorklet') {
      // A fresh array a tick, handed over to the worklet's thread.
      var f = new Float32Array(n);
      for (var i = 0; i < n; i++) f[i] = HEAP16[(samples >> 1) + i] / 32768;
      a.node.port.postMessage(f, [f.buffer]);
      a.posted += n;
      a.count += n;
    } else {
      var ring = a.ring, size = ring.length;
      n = Math.min(n, size - a.count); // a full ring loses the newest
      var tail = (a.head + a.count) % size;
      for (var j = 0; j < n; j++) {
        ring[tail] = HEAP16[(samples >> 1) + j] / 32768;
        tail = (tail + 1) % size;
      }
      a.count += n;
    }
    window.quelm.audioSamples = (window.quelm.audioSamples || 0) + n;
    QUELM.noteLatency(a);
  },

  quelm_audio_rendered__deps: ['$QUELM'],
  quelm_audio_rendered: function (samples, n) {
    if (QUELM.keptSound) QUELM.keptSound.push(HEAP16.slice(samples >> 1, (samples >> 1) + n));
  },
});
