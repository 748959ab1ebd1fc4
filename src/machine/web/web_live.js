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
