// The world's hall of fame: a run that entered the hall of fame is offered
// to a board (?board=URL), and sent only at the player's click.
mergeInto(LibraryManager.library, {
  $QuelmBoard: {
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
      // What the box says may make it larger: laid out again.
      var say = function (text) {
        said.textContent = text;
        QUELM.fit();
      };
      box.classList.add('offered');
      say('');
      button.disabled = false;
      button.onclick = function () {
        button.disabled = true;
        say('sending\u2026');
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
              say('rank ' + entries.map(function (e) { return e.rank; }).join(', '));
            } else {
              say('not taken: ' + ((j && (j.reason || j.error)) || ('HTTP ' + status)));
              button.disabled = status == 409;
            }
            window.quelm.board = { status: status, answer: j };
          }).catch(function (e) {
            say('the board cannot be reached: ' + e.message);
            button.disabled = false;
          });
      };
    },
  },
});
