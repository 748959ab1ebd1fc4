// The picture and the bands over it: the changed rectangles put on a
// desynchronized canvas, and each band a canvas of its own.
mergeInto(LibraryManager.library, {
  $QuelmCanvas: {
    image: null,
    said: ['', ''],  // what the bands over the picture say (quelm_osd)
  },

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
});
