// Fingers: Pointer Events, never the pointer lock. A tap on the title
// plays, a finger on the sky points the aim, the pads hold the fire keys and
// the buttons type the pause's and the prompt's keys.
mergeInto(LibraryManager.library, {
  $QuelmTouch: {
    // ---- touch: Pointer Events, never the pointer lock ----
    touch: false,      // the touch controls are on show
    aimPointer: null,  // the finger that points the aim
    lastTouch: -1e9,   // when a finger last came down (its mouse events are not the mouse's)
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
        if (QUELM.gameState == QUELM.state.TITLE) {
          QUELM.tapKeys(['Enter']);
          return;
        }
        QUELM.aimPointer = e.pointerId;
      } else if (e.pointerId != QUELM.aimPointer) {
        return;
      }
      if (kind == 'up') {
        QUELM.aimPointer = null;
        QUELM.push(QUELM.kind.AIM, [0, 0, 0]);
        return;
      }
      var cv = QUELM.canvas(), r = cv.getBoundingClientRect();
      var k = cv.clientWidth > 0 ? cv.width / cv.clientWidth : 1;
      var lift = Number(QUELM.setting('aimOffset') || 0);
      QUELM.push(QUELM.kind.AIM, [Math.round((e.clientX - r.left) * k),
                     Math.round((e.clientY - r.top - lift) * k), 1]);
    },

    // A key of the PC keyboard pressed by a button: down, or up.
    // What a key pressed by the page's own controls (a pad, a button, a
    // gamepad, the initials' field) types: a US keyboard's character, as a
    // script's keys type theirs. The one place it is worked out; a real
    // key types what the player's layout says (web_keys.js).
    typed: function (code) {
      if (/^Key[A-Z]$/.test(code)) return code.charCodeAt(3) + 32;
      if (/^Digit[0-9]$/.test(code)) return code.charCodeAt(5);
      return { Enter: 13, Escape: 27, Backspace: 8, Space: 32 }[code] || 0;
    },

    padKey: function (code, down) {
      if (down) QUELM.push(QUELM.kind.KEY_DOWN, [0, QUELM.typed(code)], code);
      else QUELM.push(QUELM.kind.KEY_UP, [], code);
    },

    // The keys a prompt button types: its codes, the last one tapped with
    // the others held (Ctrl+R).
    tapKeys: function (codes) {
      QUELM.startAudio();
      var last = codes[codes.length - 1];
      for (var i = 0; i < codes.length - 1; i++) QUELM.padKey(codes[i], true);
      QUELM.padKey(last, true);
      // Held as a finger holds it: the game looks at the keys once a frame.
      setTimeout(function () {
        QUELM.padKey(last, false);
        for (var i = codes.length - 2; i >= 0; i--) QUELM.padKey(codes[i], false);
      }, 120);
    },

    // The touch controls on show, and the bands in the fingers' words.
    showTouch: function () {
      if (QUELM.touch) return;
      QUELM.touch = true;
      document.body.classList.add('touch');
      QUELM.push(QUELM.kind.TOUCHED);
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
            QUELM.padKey(code, true);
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
          QUELM.tapKeys(['Backspace']);
          return;
        }
        var at = 0;
        Array.from(text).forEach(function (ch) {
          var code = /[a-z]/i.test(ch) ? 'Key' + ch.toUpperCase() : /[0-9]/.test(ch) ? 'Digit' + ch :
                     ch == ' ' ? 'Space' : null;
          if (!code) return;
          // One after another, as fingers type them.
          setTimeout(function () { QUELM.tapKeys([code]); }, at);
          at += 250;
        });
      });
      field.addEventListener('keydown', function (e) {
        if (e.key == 'Enter') {
          e.preventDefault();
          field.blur();
          QUELM.tapKeys(['Enter']);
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
  },
});
