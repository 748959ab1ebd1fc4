// The page's layout: where the picture and every control go, solved for the
// screen in CSS pixels each time its size changes. The picture is as large
// as it can be with the controls beside it or below it and none over it;
// where the screen leaves no such room (a 4:3 screen), the picture gives up
// the room the controls need. Touch pages have the fire pads (at least
// kPadMin each way), the pause button and the menu; other pages the menu
// alone. The page's rarely used controls are in that menu.
mergeInto(LibraryManager.library, {
  $QuelmLayout: {
    gap: 8,        // between controls, and round the screen's edge
    pad: 56,       // a fire pad's thickness where the picture needs the room
    button: 48,    // the pause and menu buttons on a touch page
    deskButton: 32, // the menu button beside a mouse

    // {pic: [x, y, w, h], place: {id: [x, y, w, h]}} for a screen W x H;
    // `board`, the size [w, h] the world hall of fame's box takes while it
    // is offered, else null.
    solve: function (W, H, touch, board) {
      var l = QuelmLayout.arrange(W, H, touch);
      if (!board) return l;
      // Above the picture where it leaves the room (every other control is
      // beside the picture or below it), else in a strip across the top
      // that the rest gives up.
      var g = QuelmLayout.gap, bw = Math.min(board[0], W - 2 * g), bh = board[1], p = l.pic;
      if (p[1] >= bh + 2 * g && bw <= p[2]) {
        l.place.board = [p[0] + Math.floor((p[2] - bw) / 2), p[1] - g - bh, bw, bh];
        return l;
      }
      var s = bh + g, down = function (r) { return [r[0], r[1] + s, r[2], r[3]]; };
      l = QuelmLayout.arrange(W, H - s, touch);
      l.pic = down(l.pic);
      for (var id in l.place) l.place[id] = down(l.place[id]);
      var keys = l.keys;
      if (keys) l.keys = function (n) { return keys(n).map(down); };
      l.place.board = [Math.floor((W - bw) / 2), Math.floor(g / 2), bw, bh];
      return l;
    },

    // The same without the box.
    arrange: function (W, H, touch) {
      var g = QuelmLayout.gap, fit = function (w) { return [Math.floor(w), Math.floor(w * 3 / 4)]; };
      var place = {};
      if (!touch) {
        // One button, in a bar beside the picture or below it; the picture
        // centred where the bars are wide enough for it, else pushed aside.
        var b = QuelmLayout.deskButton, n = b + 2 * g;
        var side = fit(Math.min(W - n, H * 4 / 3)), below = fit(Math.min(W, (H - n) * 4 / 3));
        if (side[0] >= below[0]) {
          var x = Math.min(Math.floor((W - side[0]) / 2), W - side[0] - n), y = Math.floor((H - side[1]) / 2);
          var right = x + side[0];
          place.menubtn = [right + Math.floor((W - right - b) / 2), g, b, b];
          return { pic: [x, y, side[0], side[1]], place: place };
        }
        var by = Math.min(Math.floor((H - below[1]) / 2), H - below[1] - n), bx = Math.floor((W - below[0]) / 2);
        var foot = by + below[1];
        place.menubtn = [W - g - b, foot + Math.floor((H - foot - b) / 2), b, b];
        return { pic: [bx, by, below[0], below[1]], place: place };
      }
      var p = QuelmLayout.pad + 2 * g, t = QuelmLayout.button;
      var beside = fit(Math.min(W - 2 * p, H * 4 / 3)), under = fit(Math.min(W, (H - p) * 4 / 3));
      var pads, keys;
      if (beside[0] > under[0]) {
        // Side bars: the menu, S over D in the left one; the pause, F in the right.
        var px = Math.floor((W - beside[0]) / 2), py = Math.floor((H - beside[1]) / 2);
        var lw = px - 2 * g, rx = px + beside[0] + g, rw = W - rx - g;
        var top = g + t + g, half = Math.floor((H - top - 2 * g) / 2);
        place.menubtn = [g + Math.floor((lw - t) / 2), g, t, t];
        place.pausebtn = [rx + Math.floor((rw - t) / 2), g, t, t];
        pads = { KeyS: [g, top, lw, half], KeyD: [g, top + half + g, lw, half], KeyF: [rx, top, rw, H - top - g] };
        keys = function (n) { return QuelmLayout.stack([[g, top, lw, H - top - g], [rx, top, rw, H - top - g]], n); };
        QuelmLayout.pads(place, pads);
        return { pic: [px, py, beside[0], beside[1]], place: place, keys: keys };
      }
      // Below the picture: the menu and the pause in a row of their own
      // where there is height for it, else at the ends of the pads' row.
      var ux = Math.floor((W - under[0]) / 2), area = [g, under[1] + g, W - 2 * g, H - under[1] - 2 * g];
      var row = area;
      if (area[3] >= t + g + QuelmLayout.pad) {
        place.menubtn = [g, area[1], t, t];
        place.pausebtn = [W - g - t, area[1], t, t];
        row = [g, area[1] + t + g, area[2], area[3] - t - g];
      } else {
        place.menubtn = [g, area[1] + Math.floor((area[3] - t) / 2), t, t];
        place.pausebtn = [W - g - t, area[1] + Math.floor((area[3] - t) / 2), t, t];
        row = [2 * g + t, area[1], area[2] - 2 * (t + g), area[3]];
      }
      var cols = QuelmLayout.columns(row, 3);
      pads = { KeyS: cols[0], KeyD: cols[1], KeyF: cols[2] };
      QuelmLayout.pads(place, pads);
      keys = function (n) { return QuelmLayout.columns(row, n); };
      return { pic: [ux, 0, under[0], under[1]], place: place, keys: keys };
    },

    pads: function (place, pads) {
      for (var k in pads) place['pad' + k] = pads[k];
    },

    // A rectangle parted into n columns, gaps between them.
    columns: function (r, n) {
      var g = QuelmLayout.gap, w = Math.floor((r[2] - (n - 1) * g) / n), out = [];
      for (var i = 0; i < n; i++) out.push([r[0] + i * (w + g), r[1], w, r[3]]);
      return out;
    },

    // n buttons stacked in two rectangles, the first half in the first;
    // none taller than a button needs.
    stack: function (rects, n) {
      var g = QuelmLayout.gap, out = [], first = Math.ceil(n / 2);
      [first, n - first].forEach(function (m, j) {
        var r = rects[j], h = Math.min(64, Math.floor((r[3] - (m - 1) * g) / Math.max(m, 1)));
        for (var i = 0; i < m; i++) out.push([r[0], r[1] + i * (h + g), r[2], h]);
      });
      return out;
    },

    put: function (el, r) {
      if (!el || !r) return;
      el.style.left = r[0] + 'px';
      el.style.top = r[1] + 'px';
      el.style.width = r[2] + 'px';
      el.style.height = r[3] + 'px';
    },

    // Lays the page out for its size now; the canvas's own pixels follow.
    apply: function () {
      var W = window.innerWidth, H = window.innerHeight;
      var l = QuelmLayout.solve(W, H, QUELM.touch, QuelmLayout.boardSize());
      QuelmLayout.put(QUELM.canvas(), l.pic);
      for (var id in l.place) {
        var el = /^pad/.test(id) ? document.querySelector('[data-hold=' + id.slice(3) + ']') : document.getElementById(id);
        QuelmLayout.put(el, l.place[id]);
      }
      if (l.keys) {
        document.querySelectorAll('.keys').forEach(function (set) {
          var buttons = set.querySelectorAll('button'), at = l.keys(buttons.length);
          buttons.forEach(function (b, i) { QuelmLayout.put(b, at[i]); });
        });
      }
      QuelmLayout.placeMenu();
      window.quelm.layout = l;
    },

    // The world hall of fame's box at its own size (as wide as its words,
    // wrapped within the screen), while it is offered.
    boardSize: function () {
      var box = document.getElementById('board');
      if (!box || !box.classList.contains('offered')) return null;
      box.style.width = box.style.height = '';
      box.style.left = box.style.top = '0px';
      var r = box.getBoundingClientRect();
      return [Math.ceil(r.width), Math.ceil(r.height)];
    },

    // The menu opens from its button towards the middle of the screen.
    placeMenu: function () {
      var menu = document.getElementById('menu'), b = document.getElementById('menubtn').getBoundingClientRect();
      var g = QuelmLayout.gap, W = window.innerWidth, H = window.innerHeight;
      menu.style.left = menu.style.right = menu.style.top = menu.style.bottom = '';
      if (b.left + b.width / 2 < W / 2) menu.style.left = b.left + 'px';
      else menu.style.right = Math.max(g, W - b.right) + 'px';
      if (b.top + b.height / 2 < H / 2) menu.style.top = b.bottom + 4 + 'px';
      else menu.style.bottom = H - b.top + 4 + 'px';
    },

    openMenu: function (open) {
      var menu = document.getElementById('menu'), b = document.getElementById('menubtn');
      menu.classList.toggle('open', open);
      b.setAttribute('aria-expanded', open ? 'true' : 'false');
      if (open) {
        QUELM.letPointerGo(); // the menu is something to click
        QuelmLayout.placeMenu();
      }
    },

    setup: function () {
      var b = document.getElementById('menubtn'), menu = document.getElementById('menu');
      b.addEventListener('click', function (e) {
        QuelmLayout.openMenu(!menu.classList.contains('open'));
        b.blur();
      });
      // A choice made, or a click elsewhere, closes it.
      menu.addEventListener('click', function (e) {
        if (e.target.closest('button')) QuelmLayout.openMenu(false);
      });
      menu.addEventListener('change', function () { QuelmLayout.openMenu(false); });
      document.addEventListener('pointerdown', function (e) {
        if (!e.target.closest('#menu, #menubtn')) QuelmLayout.openMenu(false);
      }, true);
      document.getElementById('padsbtn').addEventListener('click', function () { QUELM.watchPads(); });
      // The page's own sound: the game's sound switch is its pause's Ctrl+S.
      var mute = document.getElementById('mute');
      mute.addEventListener('click', function () {
        QUELM.muted = !QUELM.muted;
        var a = QUELM.audio;
        if (a) (QUELM.muted ? a.ctx.suspend() : a.ctx.resume()).catch(function () {});
        mute.textContent = QUELM.muted ? 'sound: off' : 'sound: on';
      });
    },
  },
});
