// The browser platform's side on the page: the canvas, the keys and the waits. The page
// (web/game_modules.js) creates the module with `canvas`, and may give `onHerdFirstFrame()`,
// `onHerdDrawn(x, y, width, height)` after each change on the canvas, `onHerdPresented()` after
// all the changes of one pass, `onHerdText(lines, seconds)` when the screen's text changes
// (seconds: the time of the report among them, "" without one), `onHerdPaused(paused)` and
// `onHerdEnded(how, message)`. It sends
// touch and gamepad keys with `herdKey(name)` ("Pause" switches the pause, "Resume" ends it),
// reads a gamepad's buttons and stick with `herdPadKey(index)` and `herdPadStickKey(vertical,
// side)`, and starts a new game with `herdPlayAgain()`. A page that is hidden pauses the game.
mergeInto(LibraryManager.library, {
  $HERD: {
    keys: [],
    wake: null,
    restart: null,
    accepting: true,
    shown: false,
    ctx: null,
    image: null,
    rgba: null,
    palette: new Uint32Array(16),
    padKeys: {},

    // Key names as the shared key table spells them, for keys that type nothing.
    named: {
      'Escape': 'Esc', 'Esc': 'Esc', 'Enter': 'Enter', 'Tab': 'Tab', 'Backspace': 'Backspace',
      'ArrowUp': 'Up', 'ArrowDown': 'Down', 'ArrowLeft': 'Left', 'ArrowRight': 'Right',
      'Up': 'Up', 'Down': 'Down', 'Left': 'Left', 'Right': 'Right',
      'Home': 'Home', 'End': 'End', 'PageUp': 'PgUp', 'PageDown': 'PgDn',
      'Insert': 'Ins', 'Delete': 'Del', 'Del': 'Del',
      'F1': 'F1', 'F2': 'F2', 'F3': 'F3', 'F4': 'F4', 'F5': 'F5',
      'F6': 'F6', 'F7': 'F7', 'F8': 'F8', 'F9': 'F9', 'F10': 'F10', 'Pause': 'Pause'
    },

    // The key's name for the game, or null for one it never sees: the browser's shortcuts
    // (Ctrl, Alt, Meta; F11, F12), dead keys, and characters outside printable ASCII. A
    // character is what the layout made it, so "~" works wherever the layout has it (AltGr
    // included).
    nameOf: function(e) {
      var k = e.key;
      if (typeof k !== 'string') return null;
      var altGr = e.getModifierState && e.getModifierState('AltGraph');
      if ((e.ctrlKey || e.altKey || e.metaKey) && !(altGr && k.length === 1)) return null;
      if (k.length === 1) {
        if (k === ' ') return 'Space';
        var c = k.charCodeAt(0);
        return c > 32 && c < 127 ? k : null;
      }
      return HERD.named.hasOwnProperty(k) ? HERD.named[k] : null;
    },

    // The clock's pulse: one repeating timer a little slower than the clock's steps (54.925 ms
    // apart), which wakes a game that waits for its next step. Arming a timer costs the page
    // far more than a timer firing, so the pulse is armed again only when it would fire more
    // than PULSE_SLACK ms after the step (every few seconds, as it falls behind the steps) or
    // when the game waits with none running; and it stops when nothing waits for a step:
    // paused, or between games. A pulse that comes a little before the step wakes a game that
    // finds no step and waits again, for the rest of the time.
    PULSE_MS: 55,
    PULSE_SLACK: 5,
    pulse: 0,          // the repeating timer, or the one-off timer that starts it
    pulseNext: 0,      // when it fires next, at the latest (performance.now() milliseconds)
    due: null,         // when the waiting game's next step comes, or null: none waits for one

    stopPulse: function() {
      clearTimeout(HERD.pulse);
      clearInterval(HERD.pulse);
      HERD.pulse = 0;
      HERD.pulseNext = 0;
    },

    pulseAt: function(due) {
      if (HERD.pulseNext >= due && HERD.pulseNext <= due + HERD.PULSE_SLACK) return;
      HERD.stopPulse();
      var now = performance.now(), delay = Math.max(0, Math.ceil(due - now));
      HERD.pulse = setTimeout(function() {
        HERD.pulse = setInterval(HERD.onPulse, HERD.PULSE_MS);
        HERD.onPulse();
      }, delay);
      HERD.pulseNext = now + delay;
    },

    onPulse: function() {
      HERD.pulseNext = performance.now() + HERD.PULSE_MS;
      if (HERD.due === null) HERD.stopPulse();
      else if (HERD.wake) HERD.wake();
    },

    push: function(name) {
      HERD.keys.push(name);
      if (HERD.wake) HERD.wake();
    },

    // Whether a key is the page's own: typed into a text field (a name for the board), or for a
    // panel the page shows over the game. The game never takes those.
    pagesKey: function(e) {
      var t = e.target;
      if (!t || !t.closest) return false;
      if (t.isContentEditable || t.closest('textarea, select, dialog[open]')) return true;
      return t.tagName === 'INPUT' && !/^(button|checkbox|radio|range|reset|submit|image|color|file)$/i.test(t.type);
    },

    onKeyDown: function(e) {
      if (!HERD.accepting || HERD.pagesKey(e)) return;
      var name = HERD.nameOf(e);
      // Tab moves the focus on, as everywhere; the game would ignore it anyway.
      if (name === null || name === 'Tab') return;
      // The F-keys keep the browser's meaning too; the rest would scroll or move the focus.
      if (!/^F[0-9]+$/.test(name)) e.preventDefault();
      HERD.push(name);
    },

    init: function() {
      var canvas = Module['canvas'];
      HERD.ctx = canvas.getContext('2d', {alpha: false, desynchronized: true});
      HERD.image = HERD.ctx.createImageData(640, 480);
      HERD.rgba = new Uint32Array(HERD.image.data.buffer);
      window.addEventListener('keydown', HERD.onKeyDown);
      // Another tab, a locked phone, another app in front: the game holds still until the
      // player comes back and resumes it.
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden' && HERD.accepting) HERD.push('Hidden');
      });
      Module['herdKey'] = function(name) {
        if (HERD.accepting) HERD.push(String(name));
      };
      Module['herdPlayAgain'] = function() {
        if (HERD.restart) HERD.restart();
      };
      // The gamepad's table, the window's own: the name a button of the standard mapping
      // sends, or the left stick pushed to a side (-1 or +1).
      Module['herdPadKey'] = function(index) {
        if (!(index in HERD.padKeys)) HERD.padKeys[index] = UTF8ToString(Module['_herd_pad_button_key'](index));
        return HERD.padKeys[index];
      };
      Module['herdPadStickKey'] = function(vertical, side) {
        return UTF8ToString(Module['_herd_pad_stick_key'](vertical ? 1 : 0, side));
      };
    }
  },

  herd_web_start__deps: ['$HERD'],
  herd_web_start: function(palette) {
    if (!HERD.ctx) HERD.init();
    for (var i = 0; i < 16; i++) {
      var rgb = HEAPU32[(palette >> 2) + i];
      // ImageData's bytes are R, G, B, A: little-endian 0xAABBGGRR.
      HERD.palette[i] = (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0;
    }
  },

  herd_web_launch_micros_of_day: function() {
    // A daily challenge's game starts from the day's time (web/daily.js gives it).
    var chosen = Module['herdLaunchMicros'] ? Module['herdLaunchMicros']() : null;
    if (chosen !== null && chosen !== undefined) return chosen;
    var d = new Date();
    var seconds = d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
    return (seconds * 1000 + d.getMilliseconds()) * 1000;
  },

  // Paints the changed rectangles: only their pixels are mapped to colours and put.
  herd_web_present__deps: ['$HERD'],
  herd_web_present: function(pixels, rects, count) {
    var rgba = HERD.rgba, palette = HERD.palette, ctx = HERD.ctx;
    for (var i = 0; i < count; i++) {
      var r = (rects >> 2) + i * 4;
      var x = HEAP32[r], y = HEAP32[r + 1], w = HEAP32[r + 2], h = HEAP32[r + 3];
      for (var row = y; row < y + h; row++) {
        var at = row * 640 + x, end = at + w;
        for (; at < end; at++) rgba[at] = palette[HEAPU8[pixels + at]];
      }
      ctx.putImageData(HERD.image, 0, 0, x, y, w, h);
      if (Module['onHerdDrawn']) Module['onHerdDrawn'](x, y, w, h);
    }
    if (Module['onHerdPresented']) Module['onHerdPresented']();
    if (!HERD.shown) {
      HERD.shown = true;
      if (Module['onHerdFirstFrame']) Module['onHerdFirstFrame']();
    }
  },

  herd_web_text: function(lines, seconds) {
    if (Module['onHerdText']) Module['onHerdText'](UTF8ToString(lines), UTF8ToString(seconds));
  },

  herd_web_paused: function(paused) {
    if (Module['onHerdPaused']) Module['onHerdPaused'](!!paused);
  },

  herd_web_take_key__deps: ['$HERD'],
  herd_web_take_key: function(buffer, size) {
    if (!HERD.keys.length) return 0;
    var name = HERD.keys.shift();
    stringToUTF8(name, buffer, size);
    return name.length;
  },

  // Gives the page back to the browser until a key comes or the time is up; with a time below
  // zero, until a key comes.
  herd_web_wait__deps: ['$HERD'],
  herd_web_wait: function(millis) {
    return Asyncify.handleSleep(function(wakeUp) {
      HERD.wake = function() {
        HERD.wake = null;
        HERD.due = null;
        wakeUp();
      };
      if (millis >= 0) {
        HERD.due = performance.now() + millis;
        HERD.pulseAt(HERD.due);
      } else {
        HERD.stopPulse();
      }
    });
  },

  herd_web_ended__deps: ['$HERD'],
  herd_web_ended: function(how, message) {
    HERD.accepting = false;
    HERD.keys = [];
    if (Module['onHerdEnded']) Module['onHerdEnded'](how, UTF8ToString(message));
  },

  herd_web_wait_for_restart__deps: ['$HERD'],
  herd_web_wait_for_restart: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      HERD.restart = function() {
        HERD.restart = null;
        HERD.shown = false;
        HERD.accepting = true;
        wakeUp();
      };
    });
  }
});
