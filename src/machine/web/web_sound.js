// Web Audio: the samples the machine renders every game tick, played in an
// AudioWorklet (or a ScriptProcessorNode where there is none).
mergeInto(LibraryManager.library, {
  $QuelmSound: {
    setupSound: function () {
    // &sound=1: every sample rendered, kept for a test to hold against
    // quelm-sim --audio (whether the page's sound has started or not).
    if (QUELM.params.get('sound') == '1') QUELM.keptSound = [];
    window.quelm.keptSound = function () {
      var all = QUELM.keptSound || [], s = '';
      for (var i = 0; i < all.length; i++) {
        var bytes = new Uint8Array(all[i].buffer, all[i].byteOffset, all[i].byteLength);
        for (var j = 0; j < bytes.length; j += 8192)
          s += String.fromCharCode.apply(null, bytes.subarray(j, j + 8192));
      }
      return btoa(s);
    };
    },

    audio: null,

    // Sound starts on the player's first key or click, as browsers ask. It
    // plays in an AudioWorklet, off the page's thread, fed with the samples
    // by postMessage (no shared memory, so the page needs no cross-origin
    // isolation); where there is no worklet, a ScriptProcessorNode plays
    // from a ring on the page's thread.
    startAudio: function () {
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
