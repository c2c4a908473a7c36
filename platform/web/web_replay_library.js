// The page's side of replays: which game comes next, the replay of a game played, and the
// waits of a watched replay (its pace is the C++ side's). The page (web/game_modules.js) gives each module
// `onHerdNextGame(answer)`, and calls `answer(bytes)` with a replay's bytes (a Uint8Array) for
// the module that watches, or `answer(null)` for the one that plays;
// `onHerdRecorded(replay, verdict)` after each game played; `onHerdWatchBegin()`,
// `onHerdWatchEnded(verdict)` and `onHerdWatchFailed(message)` around a replay watched. The
// verdict is herd-sim --check's, every field of it as runs/verdict.h gives them in JSON:
// {kind, seconds, message, ...}, kind one of "penned", "tilde", "esc", "unfinished" or "error",
// seconds the report's time ("" without one), message an error's. The page sets the pace with
// `herdWatchPace(paused, speed)` and ends whatever runs with `herdLeave()`, after which the
// module asks for its next game.
mergeInto(LibraryManager.library, {
  $HERD_REPLAY__deps: ['$HERD'],
  $HERD_REPLAY__postset: 'HERD_REPLAY.install();',
  $HERD_REPLAY: {
    leave: false,
    pending: null,
    wake: null,
    rouse: function() {
      if (HERD_REPLAY.wake) HERD_REPLAY.wake();
    },

    install: function() {
      // The pace is the C++ side's (frontend/replay_pace.h), the window's own.
      Module['herdWatchPace'] = function(paused, speed) {
        Module['_herd_watch_pace'](paused ? 1 : 0, speed > 0 ? speed : 1);
        HERD_REPLAY.rouse();
      };
      Module['herdLeave'] = function() {
        HERD_REPLAY.leave = true;
        HERD_REPLAY.rouse();
        if (HERD.wake) HERD.wake();
        if (HERD.restart) HERD.restart();
      };
    }
  },

  // The size of the replay to watch next, or -1 for a game to play; waits until the page knows.
  herd_web_next_game__deps: ['$HERD_REPLAY'],
  herd_web_next_game: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      // Until the answer, nothing the page sends is this module's.
      HERD.accepting = false;
      HERD.keys = [];
      var answer = function(bytes) {
        HERD_REPLAY.leave = false;
        HERD_REPLAY.pending = bytes || null;
        HERD.accepting = !bytes;
        HERD.shown = false;
        setTimeout(function() {
          wakeUp(bytes ? bytes.length : -1);
        }, 0);
      };
      if (Module['onHerdNextGame']) Module['onHerdNextGame'](answer);
      else answer(null);
    });
  },

  herd_web_take_replay__deps: ['$HERD_REPLAY'],
  herd_web_take_replay: function(buffer, size) {
    HEAPU8.set(HERD_REPLAY.pending.subarray(0, size), buffer);
    HERD_REPLAY.pending = null;
  },

  herd_web_leaving__deps: ['$HERD_REPLAY'],
  herd_web_leaving: function() {
    return HERD_REPLAY.leave ? 1 : 0;
  },

  // The local time as "2026-12-22 11:02:13 +0100".
  herd_web_when: function(buffer, size) {
    var d = new Date();
    var two = function(n) {
      return (n < 10 ? '0' : '') + n;
    };
    var offset = -d.getTimezoneOffset();
    var sign = offset < 0 ? '-' : '+';
    offset = Math.abs(offset);
    var text = d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' +
        two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds()) + ' ' + sign +
        two(Math.floor(offset / 60)) + two(offset % 60);
    stringToUTF8(text, buffer, size);
  },

  herd_web_recorded: function(replay, verdict) {
    if (Module['onHerdRecorded']) Module['onHerdRecorded'](UTF8ToString(replay), JSON.parse(UTF8ToString(verdict)));
  },

  herd_web_watch_begin__deps: ['$HERD_REPLAY'],
  herd_web_watch_begin: function() {
    // Neither the first frame nor any key is the page's business while a replay plays.
    HERD.shown = true;
    HERD.accepting = false;
    HERD.keys = [];
    if (Module['onHerdWatchBegin']) Module['onHerdWatchBegin']();
  },

  // Gives the page back to the browser for at most `millis` ms (-1: until woken), until the
  // pace changes or the page asks for something else.
  herd_web_watch_wait__deps: ['$HERD_REPLAY'],
  herd_web_watch_wait: function(millis) {
    return Asyncify.handleSleep(function(wakeUp) {
      var timer = 0;
      HERD_REPLAY.wake = function() {
        clearTimeout(timer);
        HERD_REPLAY.wake = null;
        wakeUp();
      };
      if (millis >= 0) timer = setTimeout(HERD_REPLAY.wake, Math.ceil(millis));
    });
  },

  herd_web_watch_ended: function(verdict) {
    HERD.accepting = false;
    if (Module['onHerdWatchEnded']) Module['onHerdWatchEnded'](JSON.parse(UTF8ToString(verdict)));
  },

  herd_web_watch_failed: function(message) {
    HERD.accepting = false;
    if (Module['onHerdWatchFailed']) Module['onHerdWatchFailed'](UTF8ToString(message));
  }
});
