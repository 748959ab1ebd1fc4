// A live run watched (?live=URL, a board's stream of a run in progress):
// the board's Server-Sent Events read with EventSource, which reconnects by
// itself and resumes after the last lines it got. The machine takes what
// came at each pass of its idle (web_main.cpp plays it as a replay that
// grows).
mergeInto(LibraryManager.library, {
  $QuelmLive: {
    header: null,  // the run's replay header, once it came
    pending: '',   // input lines not yet taken by the machine
    through: 0,    // machine time before which every line has come
    end: null,     // how the run ended, as the board says it
    lines: 0,      // lines come so far, for the tests
  },

  quelm_live_open__deps: ['$QuelmLive', '$QUELM'],
  quelm_live_open: function (url) {
    var L = QuelmLive, source;
    try {
      source = new EventSource(new URL(UTF8ToString(url), location.href));
    } catch (e) {
      L.end = { how: 'unwatchable', reason: e.message };
      return;
    }
    var came = function () {
      window.quelm.live = { header: L.header != null, lines: L.lines, through: L.through, end: L.end };
      QUELM.wake();
    };
    source.addEventListener('header', function (e) {
      L.header = e.data + '\n';
      came();
    });
    source.addEventListener('lines', function (e) {
      L.pending += e.data + '\n';
      L.lines += e.data.split('\n').length;
      came();
    });
    source.addEventListener('through', function (e) {
      L.through = Math.max(L.through, Number(e.data));
      came();
    });
    source.addEventListener('end', function (e) {
      try {
        L.end = JSON.parse(e.data);
      } catch (x) {
        L.end = { how: 'lost' };
      }
      source.close();
      came();
    });
    // A run the board does not have (404) closes the source for good; a
    // connection that broke is tried again by EventSource itself.
    source.onerror = function () {
      if (source.readyState == EventSource.CLOSED && !L.end) {
        L.end = { how: L.header == null ? 'unwatchable' : 'lost' };
        came();
      }
    };
  },

  quelm_live_header__deps: ['$QuelmLive', '$QUELM'],
  quelm_live_header: function () {
    return QuelmLive.header == null ? 0 : QUELM.copyOut(QuelmLive.header);
  },

  quelm_live_take__deps: ['$QuelmLive', '$QUELM'],
  quelm_live_take: function () {
    var text = QuelmLive.pending;
    QuelmLive.pending = '';
    return text ? QUELM.copyOut(text) : 0;
  },

  quelm_live_through__deps: ['$QuelmLive'],
  quelm_live_through: function () { return QuelmLive.through; },

  // How the run ended, in the viewer's words; 0 while it goes on.
  quelm_live_end__deps: ['$QuelmLive', '$QUELM'],
  quelm_live_end: function () {
    var e = QuelmLive.end;
    if (!e) return 0;
    var said = {
      'game over': 'the run ended: game over, ' + e.score,
      'quit': 'the run ended: the player quit, ' + e.score,
      'lost': 'the run was lost: its stream stopped',
      'refused': 'the board refused the run: ' + (e.reason || ''),
      'unwatchable': 'no such live run on the board',
    }[e.how] || 'the run ended';
    return QUELM.copyOut(said);
  },
});

// The page's own runs shown live on the board it knows (?board=URL), when
// the player turned that on in the menu ("show my games live on the
// board"): the recorder's lines, teed as they are written, go to the board
// a batch a second with how far the clock went, by fetch, never holding up
// the game. The board unreachable or refusing: the stream stops, and the
// picture says so once.
mergeInto(LibraryManager.library, {
  $QuelmSend__deps: ['$QUELM'],
  $QuelmSend: {
    header: '',       // the replay's header, until its input line
    whole: false,     // ... which came
    pending: '',      // input lines not sent yet
    clock: 0,         // the machine time before which every line is written
    id: null,
    token: null,
    busy: false,      // a request is on its way
    stopped: false,
    timer: null,

    wanted: function () {
      return !!(QUELM.boardUrl() && localStorage.getItem('quelm:live') == 'on');
    },

    // The menu's switch, shown when the page knows a board; it holds for
    // the runs that start after it.
    menu: function () {
      var b = document.getElementById('livebtn');
      if (!b || !QUELM.boardUrl()) return;
      var show = function () {
        b.textContent = 'show my games live on the board: ' +
          (localStorage.getItem('quelm:live') == 'on' ? 'on' : 'off');
      };
      b.hidden = false;
      show();
      b.addEventListener('click', function () {
        localStorage.setItem('quelm:live', localStorage.getItem('quelm:live') == 'on' ? 'off' : 'on');
        show();
      });
    },

    stop: function (why) {
      var S = QuelmSend;
      if (S.stopped) return;
      S.stopped = true;
      S.pending = '';
      clearInterval(S.timer);
      console.warn('quelm: the live stream stopped: ' + why);
      window.quelm.liveSent = { id: S.id, stopped: why };
      QUELM.wake();
    },

    post: function (path, text, auth) {
      var headers = { 'Content-Type': 'text/plain' };
      if (auth) headers.Authorization = 'Bearer ' + auth;
      return fetch(new URL(path, QUELM.boardUrl().href.replace(/\/?$/, '/')),
                   { method: 'POST', body: text, headers: headers })
        .then(function (r) {
          return r.json().catch(function () { return {}; }).then(function (j) { return [r.status, j]; });
        });
    },

    send: function () {
      var S = QuelmSend;
      if (S.busy || S.stopped || !S.whole) return;
      S.busy = true;
      var go = S.id ? Promise.resolve([201, { id: S.id, token: S.token }])
                    : S.post('api/v1/live', S.header);
      go.then(function (a) {
        if (a[0] != 201) throw new Error((a[1] && a[1].error) || 'HTTP ' + a[0]);
        S.id = a[1].id;
        S.token = a[1].token;
        var text = S.pending, through = S.clock;
        S.pending = '';
        return S.post('api/v1/live/' + S.id + '?through=' + through, text, S.token);
      }).then(function (a) {
        S.busy = false;
        if (a[0] != 200) throw new Error((a[1] && a[1].error) || 'HTTP ' + a[0]);
        window.quelm.liveSent = { id: S.id, stopped: null };
      }).catch(function (e) {
        S.busy = false;
        S.stop(e.message);
      });
    },
  },

  // Asked once, as the page starts: the menu's switch is set up then.
  quelm_live_wanted__deps: ['$QuelmSend'],
  quelm_live_wanted: function () {
    QuelmSend.menu();
    return QuelmSend.wanted() ? 1 : 0;
  },

  quelm_live_lines__deps: ['$QuelmSend'],
  quelm_live_lines: function (p, n) {
    var S = QuelmSend;
    if (S.stopped) return;
    var text = UTF8ToString(p, n);
    while (!S.whole && text) {
      var nl = text.indexOf('\n') + 1, line = text.slice(0, nl);
      S.header += line;
      text = text.slice(nl);
      S.whole = line == 'input\n';
    }
    S.pending += text;
    if (!S.timer) S.timer = setInterval(S.send, 1000);
    // The run's last line goes at once: the page may be left after it.
    if (/ end -?\d+\n$/.test(text)) S.send();
  },

  quelm_live_clock__deps: ['$QuelmSend'],
  quelm_live_clock: function (t) { QuelmSend.clock = t; },

  quelm_live_going__deps: ['$QuelmSend'],
  quelm_live_going: function () { return QuelmSend.stopped ? 0 : 1; },
});
