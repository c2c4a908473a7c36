// Replays on the page: every game played is recorded, and its end notice offers to save it, to
// share it as a link, and the player's best time with its replay. A link with a replay in its
// fragment (#r=...), or a replay file chosen or dropped on the page, is watched: with pause,
// speeds and restart, and "Play" for a game of one's own. Two modules run the games: the game
// played, loaded with the page, and the player of replays, loaded the first time one is
// watched. Each asks here for its next game; only one runs at a time.
(function () {
  'use strict';

  // Bounds on what the page takes in: a file, a link's fragment, and the replay a fragment
  // unpacks to. Nothing larger is read or kept.
  var MAX_FILE_BYTES = 16 * 1024 * 1024;
  var MAX_FRAGMENT_CHARS = 64 * 1024;
  var MAX_UNPACKED_BYTES = 16 * 1024 * 1024;
  var BEST_KEY = 'herd-best';
  // The most of a reader's message a notice shows: a message may quote a word of a hostile
  // replay, and all of it would stall the page and be read out whole by a screen reader.
  var MAX_MESSAGE_CHARS = 200;
  var SPEEDS = [1, 2, 4, 8];

  var body = document.body;
  var canvas = document.getElementById('screen');
  var notice = document.getElementById('notice');
  var noticeText = document.getElementById('notice-text');
  var playAgain = document.getElementById('play-again');
  var replayActions = document.getElementById('replay-actions');
  var shareLink = document.getElementById('share-link');
  var best = document.getElementById('best');
  var bestText = document.getElementById('best-text');
  var watchActions = document.getElementById('watch-actions');
  var watchAgain = document.getElementById('watch-again');
  var controls = document.getElementById('replay-controls');
  var pauseButton = document.getElementById('replay-pause');
  var fileInput = document.getElementById('replay-file');

  // Each module: its options (the module itself once it runs), the answer to call when it
  // waits for its next game, and whether it runs one (a game, or the notice after it).
  var modules = {
    play: {module: null, answer: null, running: false},
    watch: {module: null, answer: null, running: false, loading: false}
  };
  var wanted = null;      // the next game once chosen: {kind: 'play'} or {kind: 'watch', bytes}
  var holding = false;    // no game until the player chooses (a link read, a bad replay)
  var played = null;      // the last game played: {replay, verdict}
  var watched = null;     // the replay being watched, as bytes
  var speed = 1;
  var paused = false;

  function setState(state) {
    body.setAttribute('data-state', state);
  }

  function focusField() {
    canvas.focus({preventScroll: true});
  }

  function hideOwnParts() {
    replayActions.hidden = true;
    watchActions.hidden = true;
    shareLink.hidden = true;
  }

  function showNotice(text, offerWatchAgain) {
    hideOwnParts();
    noticeText.textContent = text;
    playAgain.hidden = true;
    watchAgain.hidden = !offerWatchAgain;
    watchActions.hidden = false;
    notice.hidden = false;
    (offerWatchAgain ? watchAgain : document.getElementById('notice-play')).focus();
  }

  // Whatever runs is asked to end; each module then asks for its next game again, and may be
  // given it at once, before this returns: so the ones to end are those that run now.
  function leaveAll() {
    var ending = [modules.play, modules.watch].filter(function (m) {
      return m.running;
    });
    ending.forEach(function (m) {
      m.module.herdLeave();
    });
  }

  function loadWatcher() {
    var m = modules.watch;
    if (m.loading || m.module) return;
    m.loading = true;
    var options = {
      onHerdNextGame: asks('watch'),
      onHerdWatchBegin: function () {
        paused = false;
        setPace();
        notice.hidden = true;
        controls.hidden = false;
        setState('replaying');
        // Space is the replay's, not a button's or the file chooser's.
        focusField();
      },
      onHerdWatchEnded: function (verdict) {
        setState('ended');
        showNotice('End of the replay: ' + describe(verdict), true);
      },
      onHerdWatchFailed: function (message) {
        refuse(message);
      }
    };
    m.module = options;
    window.herdPage.loadModule('herd-watch.js', 'createHerdWatch', options).then(function () {
      m.loading = false;
    }, function (error) {
      m.loading = false;
      m.module = null;
      m.answer = null;
      refuse(error.message.replace(/^the game/, 'the replay player'));
    });
  }

  // Gives the chosen game to its module once nothing else runs, loading the replay player
  // the first time it is wanted.
  function dispatch() {
    if (!wanted) return;
    if (modules.play.running || modules.watch.running) {
      leaveAll();
      return;
    }
    var m = modules[wanted.kind];
    if (!m.answer) {
      if (wanted.kind === 'watch') loadWatcher();
      return;
    }
    var give = m.answer, bytes = wanted.bytes || null;
    m.answer = null;
    m.running = true;
    wanted = null;
    give(bytes);
  }

  // A module's question for its next game. The game played goes on with another unless the
  // player chose something else or the page holds.
  function asks(kind) {
    return function (give) {
      var m = modules[kind];
      m.answer = give;
      m.running = false;
      if (kind === 'play' && !wanted && !holding && !modules.watch.running) wanted = {kind: 'play'};
      dispatch();
    };
  }

  // The next game: given to its module as soon as whatever runs now has ended.
  function choose(kind, bytes) {
    holding = false;
    hideOwnParts();
    wanted = {kind: kind, bytes: bytes};
    dispatch();
  }

  function play() {
    // A reload then starts a game too, not the link's replay again.
    if (/^#r=/.test(location.hash)) history.replaceState(null, '', location.pathname + location.search);
    notice.hidden = true;
    controls.hidden = true;
    setState('loading');
    choose('play');
  }

  function watch(bytes) {
    watched = bytes;
    notice.hidden = true;
    setState('loading');
    choose('watch', bytes);
  }

  // A message cut to MAX_MESSAGE_CHARS, with "…" where it was cut (never inside a character).
  function shortened(message) {
    if (message.length <= MAX_MESSAGE_CHARS) return message;
    return message.slice(0, MAX_MESSAGE_CHARS).replace(/[\uD800-\uDBFF]$/, '') + '\u2026';
  }

  // A replay that cannot be watched: the module holds until the player chooses to play.
  function refuse(why) {
    holding = true;
    controls.hidden = true;
    setState('failed');
    showNotice('This replay cannot be watched: ' + shortened(why), false);
    wanted = null;
    leaveAll();
  }

  // ---- What a verdict (herd-sim --check's line) says.

  function secondsOf(verdict) {
    var m = /^(?:penned|tilde): (\S+) seconds$/.exec(verdict || '');
    return m ? m[1] : null;
  }

  function describe(verdict) {
    var seconds = secondsOf(verdict);
    if (/^penned:/.test(verdict)) return 'all five sheep in the pen in ' + seconds + ' seconds.';
    if (/^tilde:/.test(verdict)) return 'ended with ~ at ' + seconds + ' seconds.';
    if (verdict === 'esc') return 'ended with Esc.';
    if (/^error: /.test(verdict)) return 'stopped: ' + shortened(verdict.slice(7)) + '.';
    return 'it stops before the game is over.';
  }

  // ---- The best time on this device.

  function readBest() {
    try {
      var kept = JSON.parse(localStorage.getItem(BEST_KEY));
      if (kept && typeof kept.seconds === 'string' && typeof kept.replay === 'string' &&
          isFinite(parseFloat(kept.seconds))) {
        return kept;
      }
    } catch (e) {
      // Storage switched off, or something else under the key: no best yet.
    }
    return null;
  }

  // Only a game with all five sheep in the pen has a time to beat; "~" ends one early.
  function keepIfBest(replay, verdict) {
    if (!/^penned:/.test(verdict)) return;
    var seconds = secondsOf(verdict);
    var kept = readBest();
    if (kept && parseFloat(kept.seconds) <= parseFloat(seconds)) return;
    try {
      localStorage.setItem(BEST_KEY, JSON.stringify({seconds: seconds, replay: replay}));
    } catch (e) {
      // No room or no storage: the best stays as it was.
    }
  }

  function showBest() {
    var kept = readBest();
    best.hidden = !kept;
    if (kept) bestText.textContent = 'Your best: ' + kept.seconds + ' seconds';
  }

  // ---- Saving and sharing.

  function bytesOf(text) {
    return new TextEncoder().encode(text);
  }

  function fileName(verdict) {
    var seconds = secondsOf(verdict);
    if (seconds) return 'herd-' + seconds + '.herd';
    return 'herd-' + (verdict || 'game').replace(/:.*$/, '') + '.herd';
  }

  function save() {
    if (!played) return;
    var url = URL.createObjectURL(new Blob([played.replay], {type: 'text/plain'}));
    var a = document.createElement('a');
    a.href = url;
    a.download = fileName(played.verdict);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () {
      URL.revokeObjectURL(url);
    }, 60000);
  }

  function base64url(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 4096) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
    }
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
    var s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    var bytes = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    return bytes;
  }

  // The replay in a link: its comments left out (a reader never trusts them), packed with
  // deflate, in base64url.
  function linkFor(replay) {
    var lines = replay.split('\n').filter(function (line) {
      return line !== '' && line.charAt(0) !== '#';
    });
    var packed = new Blob([bytesOf(lines.join('\n') + '\n')]).stream()
      .pipeThrough(new CompressionStream('deflate-raw'));
    return new Response(packed).arrayBuffer().then(function (buffer) {
      return location.origin + location.pathname + location.search + '#r=' +
        base64url(new Uint8Array(buffer));
    });
  }

  function share() {
    if (!played) return;
    linkFor(played.replay).then(function (link) {
      shareLink.hidden = false;
      // A link this page would refuse is no use to anyone: a game of many hours is saved instead.
      if (link.length - link.indexOf('#r=') - 3 > MAX_FRAGMENT_CHARS) {
        shareLink.value = 'This game is too long for a link: save its replay instead.';
        return;
      }
      shareLink.value = link;
      shareLink.select();
      var copy = function () {
        if (navigator.clipboard) return navigator.clipboard.writeText(link);
      };
      if (!navigator.share) return copy();
      return navigator.share({title: 'herd', text: 'A game of herd', url: link}).catch(function (e) {
        // The player closed the share sheet: nothing to do. Without one that works, the clipboard.
        if (!e || e.name !== 'AbortError') return copy();
      });
    }).catch(function () {
      // Shared by hand, then: the link stays in its field.
    });
  }

  // Unpacks a fragment's replay, in chunks, and gives up past the bound.
  function unpack(packed) {
    var reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'))
      .getReader();
    var chunks = [], size = 0;
    function next() {
      return reader.read().then(function (part) {
        if (part.done) {
          var bytes = new Uint8Array(size), at = 0;
          chunks.forEach(function (c) {
            bytes.set(c, at);
            at += c.length;
          });
          return bytes;
        }
        size += part.value.length;
        if (size > MAX_UNPACKED_BYTES) {
          reader.cancel();
          throw new Error('the link\'s replay is larger than 16 MB');
        }
        chunks.push(part.value);
        return next();
      });
    }
    return next();
  }

  function readFragment() {
    var hash = location.hash;
    if (!/^#r=/.test(hash)) return false;
    holding = true;
    setState('loading');
    var text = hash.slice(3);
    if (text.length > MAX_FRAGMENT_CHARS) {
      refuse('the link is too long.');
      return true;
    }
    var packed;
    try {
      packed = fromBase64url(text);
    } catch (e) {
      refuse('the link is damaged.');
      return true;
    }
    unpack(packed).then(function (bytes) {
      // Nothing to watch: no game would come of it.
      if (bytes.length) watch(bytes);
      else refuse('the link holds no replay.');
    }, function (e) {
      refuse(/16 MB/.test(e.message) ? e.message + '.' : 'the link is damaged.');
    });
    return true;
  }

  function readFile(file) {
    if (!file) return;
    if (file.size > MAX_FILE_BYTES) {
      refuse(file.name + ' is larger than 16 MB.');
      return;
    }
    file.arrayBuffer().then(function (buffer) {
      if (buffer.byteLength) watch(new Uint8Array(buffer));
      else refuse(file.name + ' is empty.');
    }, function () {
      refuse(file.name + ' cannot be read.');
    });
  }

  // ---- Watching.

  function setPace() {
    pauseButton.textContent = paused ? 'Go on' : 'Pause';
    pauseButton.setAttribute('aria-pressed', String(paused));
    Array.prototype.forEach.call(document.querySelectorAll('#replay-speeds button'), function (b) {
      b.setAttribute('aria-pressed', String(Number(b.getAttribute('data-speed')) === speed));
    });
    var watcher = modules.watch.module;
    if (watcher && watcher.herdWatchPace) watcher.herdWatchPace(paused, speed);
  }

  function watching() {
    return body.getAttribute('data-state') === 'replaying';
  }

  // ---- The module's side.

  window.herdReplay = {
    play: play,
    watch: watch,

    // The options of the game played (page.js loads it).
    extend: function (options) {
      modules.play.module = options;
      options.onHerdNextGame = asks('play');
      options.onHerdRecorded = function (replay, verdict) {
        played = {replay: replay, verdict: verdict};
        keepIfBest(replay, verdict);
      };
    },

    // A game played has ended and its notice is up: what it offers besides "Play again".
    gameEnded: function () {
      controls.hidden = true;
      replayActions.hidden = !played;
      shareLink.hidden = true;
      showBest();
    },

    // "Play again", or the gamepad's A on the end notice.
    playAgain: function () {
      controls.hidden = true;
      choose('play');
    }
  };

  document.getElementById('save-replay').addEventListener('click', save);
  document.getElementById('share-replay').addEventListener('click', share);
  document.getElementById('watch-best').addEventListener('click', function () {
    var kept = readBest();
    if (kept) watch(bytesOf(kept.replay));
  });
  watchAgain.addEventListener('click', function () {
    if (watched) watch(watched);
  });
  document.getElementById('notice-play').addEventListener('click', play);
  document.getElementById('replay-play').addEventListener('click', play);
  document.getElementById('replay-restart').addEventListener('click', function () {
    if (watched) watch(watched);
    focusField();
  });
  pauseButton.addEventListener('click', function () {
    paused = !paused;
    setPace();
    focusField();
  });
  Array.prototype.forEach.call(document.querySelectorAll('#replay-speeds button'), function (b) {
    b.addEventListener('click', function () {
      speed = Number(b.getAttribute('data-speed'));
      if (SPEEDS.indexOf(speed) < 0) speed = 1;
      setPace();
      focusField();
    });
  });

  // Space and P pause a replay and go on, by the watcher's own rule; no other key means
  // anything while one plays.
  window.addEventListener('keydown', function (e) {
    var watcher = modules.watch.module;
    if (!watching() || e.ctrlKey || e.altKey || e.metaKey || !watcher || e.key.length !== 1 ||
        !watcher._herd_pauses_replay(e.key.charCodeAt(0))) return;
    if (e.target && /^(BUTTON|INPUT)$/.test(e.target.tagName)) return;
    e.preventDefault();
    paused = !paused;
    setPace();
  });
  // A replay watched in a tab that is not seen waits for the player to come back.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && watching() && !paused) {
      paused = true;
      setPace();
    }
  });

  fileInput.addEventListener('change', function () {
    readFile(fileInput.files[0]);
    fileInput.value = '';
  });
  document.addEventListener('dragover', function (e) {
    if (e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') >= 0) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    }
  });
  document.addEventListener('drop', function (e) {
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    readFile(e.dataTransfer.files[0]);
  });
  window.addEventListener('hashchange', readFragment);

  readFragment();
})();
