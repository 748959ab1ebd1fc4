// Gamepads, by the browser's standard mapping: the page hands the machine
// what each button and the left stick do, and the machine types on the PC
// keyboard by the same rules as the desktop's pads (pc/gamepad.h).
mergeInto(LibraryManager.library, {
  $QuelmPads: {
    pads: 0,      // pads plugged in
    padLast: 0,   // when they were last read
    padSeen: {},  // each pad's buttons and stick as last handed over, by its index

    // Gamepads are watched for from the player's first key or click on, or
    // on a touch page from the menu's "gamepad": a page that listens for
    // them has the browser look at the pads sixty times a second (1.5 to 2%
    // of a core here), which a page left on its title, or played with
    // fingers, need not pay for.
    watchingPads: false,
    watchPads: function () {
      if (QUELM.watchingPads) return;
      QUELM.watchingPads = true;
      var b = document.getElementById('padsbtn');
      if (b) b.textContent = 'gamepad: on';
      window.addEventListener('gamepadconnected', function () { QUELM.pads++; });
      window.addEventListener('gamepaddisconnected', function (e) {
        QUELM.pads = Math.max(0, QUELM.pads - 1);
        delete QUELM.padSeen[e.gamepad ? e.gamepad.index : 0];
        QUELM.push(QUELM.kind.PAD_GONE);
      });
    },

    // What changed since the last look: a button's press or release, the
    // stick's position in hundredths of its way (finer than the rules'
    // thresholds, coarser than a resting stick's jitter).
    readPads: function () {
      // Asked at every interrupt the machine delivers: nothing but the
      // count of pads before there is one.
      if (!QUELM.pads) return;
      var now = performance.now();
      if (now - QUELM.padLast < 8 || !navigator.getGamepads) return;
      QUELM.padLast = now;
      var pads = navigator.getGamepads();
      for (var p = 0; p < pads.length; p++) {
        var g = pads[p];
        if (!g || g.mapping != 'standard') continue;
        var seen = QUELM.padSeen[g.index] || (QUELM.padSeen[g.index] = { buttons: [], axes: [0, 0] });
        for (var i = 0; i < g.buttons.length; i++) {
          var on = !!(g.buttons[i] && g.buttons[i].pressed);
          if (on == !!seen.buttons[i]) continue;
          seen.buttons[i] = on;
          if (on) QUELM.startAudio();
          QUELM.push(QUELM.kind.PAD_BUTTON, [i, on ? 1 : 0]);
        }
        for (var a = 0; a < 2; a++) {
          var v = Math.round((g.axes[a] || 0) * 100);
          if (v == seen.axes[a]) continue;
          seen.axes[a] = v;
          QUELM.push(QUELM.kind.PAD_AXIS, [a, Math.round(v * 32767 / 100)]);
        }
      }
    },
  },
});
