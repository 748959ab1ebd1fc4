// Gamepads, by the browser's standard mapping, typing on the PC keyboard
// as the desktop's pads do.
mergeInto(LibraryManager.library, {
  $QuelmPads: {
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
      QUELM.padKey(code, down);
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
            if (was && was != 'none') QUELM.padKey(was, false);
            delete QUELM.padKeys[id];
            continue;
          }
          if (was) continue;
          var state = QUELM.gameState, k = null;
          if (i == 2) k = 'KeyS';
          else if (i == 0) k = 'KeyD';
          else if (i == 1) k = 'KeyF';
          else if (i == 9) {
            if (state == QUELM.state.PAUSED && QUELM.padQuit) {
              QUELM.tapKeys(['ControlLeft', 'KeyD']);
              QUELM.padKeys[id] = 'none';
              continue;
            }
            k = state == QUELM.state.PLAY ? 'Escape' : 'Enter';
          }
          if (!k && state == QUELM.state.TITLE) k = 'Enter';
          if (!k) continue;
          QUELM.startAudio();
          QUELM.padKeys[id] = k;
          QUELM.padKey(k, true);
        }
      }
      for (var d in dirs) QUELM.padSet(d, dirs[d]);
      QUELM.padSet('ShiftLeft', fast && (dirs.ArrowUp || dirs.ArrowDown || dirs.ArrowLeft || dirs.ArrowRight));
    },
  },
});
