// The keyboard, the mouse and the page's own keys: which keys the browser
// keeps, taking the pointer and letting it go, full screen. What the PC sees
// of them is decided in C++ (web_input.cpp).
mergeInto(LibraryManager.library, {
  $QuelmKeys: {
    // The keyboard, the mouse and the pointer's lock, and the full screen
    // button, listened to from the page's start.
    setupKeys: function (cv) {
    window.addEventListener('keydown', function (e) { QUELM.key(e, true); });
    window.addEventListener('keyup', function (e) { QUELM.key(e, false); });
    cv.addEventListener('mousedown', function (e) { QUELM.button(e, true); });
    window.addEventListener('mouseup', function (e) { QUELM.button(e, false); });
    document.addEventListener('mousemove', QUELM.motion);
    cv.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    document.addEventListener('pointerlockchange', QUELM.lockChanged);
    var fs = document.getElementById('fullscreen');
    if (fs) fs.addEventListener('click', function (e) {
      QUELM.startAudio();
      QUELM.toggleFullscreen();
      fs.blur();
    });
    },

    mouseInUse: false,
    locked: false,   // the pointer is ours (Pointer Lock)
    released: false, // the player let it go (Ctrl+F10)
    swallowed: 0,    // buttons whose press took the pointer
    machineKeys: {}, // codes down whose key was the page's, not the game's
    lastEsc: -1e9,   // when the last Escape press came
    synthEsc: -1e9,  // when an Escape was made up for a lost press
    leftFullscreen: -1e9, // when the page itself last left full screen
    motionRest: [0, 0],

    // Keys that are the browser's even while the game runs: reload and the
    // developer tools. Every other key goes to the game alone.
    browserKeeps: function (e) {
      if (e.code == 'F5' || e.code == 'F12') return true;
      // Ctrl with a letter is the browser's, but for the pause's own keys.
      if ((e.ctrlKey || e.metaKey) && /^Key[A-Z]$/.test(e.code))
        return !/^Key[RDSNU]$/.test(e.code);
      return false;
    },

    key: function (e, down) {
      if (QUELM.over) return; // the game has ended: the keys are the page's again
      if (e.target && e.target.id == 'typed') return; // the initials' field types its own
      QUELM.startAudio();
      QUELM.watchPads();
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
        QUELM.push(QUELM.kind.KEY_UP, [], code);
        return;
      }
      var chars = Array.from(e.key || '');
      var typed = chars.length == 1 ? chars[0].codePointAt(0) : 0;
      // AltGr as the desktop tells it: the key itself names it, or the
      // modifier is on.
      var altgr = e.key == 'AltGraph' || e.getModifierState('AltGraph');
      QUELM.push(QUELM.kind.KEY_DOWN, [e.repeat ? 1 : 0, typed, e.getModifierState('CapsLock') ? 1 : 0,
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
          QUELM.push(QUELM.kind.KEY_DOWN, [0, 27], 'Escape');
          QUELM.push(QUELM.kind.KEY_UP, [], 'Escape');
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
      QUELM.watchPads();
      var b = e.button == 0 ? 1 : e.button == 2 ? 2 : 0;
      if (!b || !QUELM.mouseInUse) return;
      e.preventDefault();
      if (!down) {
        if (QUELM.swallowed & b) QUELM.swallowed &= ~b;
        else QUELM.push(QUELM.kind.BUTTON_UP, [b]);
        return;
      }
      if (!QUELM.locked) {
        // The click that takes the pointer is the page's, not the game's.
        QUELM.swallowed |= b;
        QUELM.released = false;
        QUELM.capture();
        return;
      }
      QUELM.push(QUELM.kind.BUTTON_DOWN, [b]);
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
      if (dx || dy) QUELM.push(QUELM.kind.MOTION, [dx, dy]);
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
  },

  quelm_mouse_in_use__deps: ['$QUELM'],
  quelm_mouse_in_use: function () { QUELM.mouseInUse = true; },
});
