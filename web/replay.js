// Replays watched on the page: a link with a replay in its fragment (#r=...), or a replay file
// chosen or dropped on the page, is watched with pause, speeds and restart, and "Play" for a
// game of one's own; the best time's replay too. The page loads this module, and this module
// the replay player (herd-watch.js), the first time a replay is to be watched.
import {bytesOf, MAX_FRAGMENT_CHARS, readBest} from './keeping.js';
// The page's state and the game's modules, from the page's own script (page.js says why).
import {choose as chooseModule, focusField, hideNotice, hideOwnParts, hold, holdAndLeave, replayLimits, sayOfReplay,
        setState, setWatcher, shortened, showReplayControls, state, watcherModule} from './page.js';

const SPEEDS = [1, 2, 4, 8];

const pauseButton = document.getElementById('replay-pause');

let watched = null;     // the replay being watched, as bytes
let speed = 1;
let paused = false;

function choose(kind, bytes) {
  hideOwnParts();
  chooseModule(kind, bytes);
}

// Watches a replay's bytes (the board's runs too).
export function watch(bytes) {
  watched = bytes;
  hideNotice();
  setState('loading');
  choose('watch', bytes);
}

// A replay that cannot be watched: the module holds until the player chooses to play.
function refuse(why) {
  showReplayControls(false);
  setState('failed');
  sayOfReplay('This replay cannot be watched: ' + shortened(why), false);
  holdAndLeave();
}

// Goes on with the bounds on what the page takes in, the game's own (a replay file, or the
// replay a link unpacks to, of no more than `limits.bytes`), once the game's module has them.
// Nothing larger is read or kept.
function withLimits(then) {
  replayLimits().then((limits) => {
    if (limits) then(limits);
    else refuse('the replay player could not be loaded.');
  });
}

// A bound in bytes as the notices name it: 16777216 is "16 MB".
function sizeText(bytes) {
  return bytes / (1024 * 1024) + ' MB';
}

// What a verdict on a replay says.
function describe(verdict) {
  switch (verdict.kind) {
    case 'penned': return 'all five sheep in the pen in ' + verdict.seconds + ' seconds.';
    case 'tilde': return 'ended with ~ at ' + verdict.seconds + ' seconds.';
    case 'esc': return 'ended with Esc.';
    case 'error': return 'stopped: ' + shortened(verdict.message) + '.';
    default: return 'it stops before the game is over.';
  }
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
  const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
  return bytes;
}

// Unpacks a fragment's replay, in chunks, and gives up past `maxBytes`: the error then says so,
// for the notice (`tooLarge`).
function unpack(packed, maxBytes) {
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
      if (size > maxBytes) {
        reader.cancel();
        const error = new Error('the link\'s replay is larger than ' + sizeText(maxBytes));
        error.tooLarge = true;
        throw error;
      }
      chunks.push(part.value);
      return next();
    });
  }
  return next();
}

export function readFragment() {
  var hash = location.hash;
  if (!/^#r=/.test(hash)) return false;
  hold();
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
  withLimits(function (limits) {
    unpack(packed, limits.bytes).then(function (bytes) {
      // Nothing to watch: no game would come of it.
      if (bytes.length) watch(bytes);
      else refuse('the link holds no replay.');
    }, function (e) {
      refuse(e.tooLarge ? e.message + '.' : 'the link is damaged.');
    });
  });
  return true;
}

export function readFile(file) {
  if (!file) return;
  withLimits(function (limits) {
    if (file.size > limits.bytes) {
      refuse(file.name + ' is larger than ' + sizeText(limits.bytes) + '.');
      return;
    }
    file.arrayBuffer().then(function (buffer) {
      if (buffer.byteLength) watch(new Uint8Array(buffer));
      else refuse(file.name + ' is empty.');
    }, function () {
      refuse(file.name + ' cannot be read.');
    });
  });
}

// ---- Watching.

function setPace() {
  pauseButton.textContent = paused ? 'Go on' : 'Pause';
  pauseButton.setAttribute('aria-pressed', String(paused));
  document.querySelectorAll('#replay-speeds button').forEach((b) => {
    b.setAttribute('aria-pressed', String(Number(b.getAttribute('data-speed')) === speed));
  });
  const watcher = watcherModule();
  if (watcher && watcher.herdWatchPace) watcher.herdWatchPace(paused, speed);
}

function watching() {
  return state() === 'replaying';
}

setWatcher({
  options: {
    onHerdWatchBegin: () => {
      paused = false;
      setPace();
      hideNotice();
      showReplayControls(true);
      setState('replaying');
      // Space is the replay's, not a button's or the file chooser's.
      focusField();
    },
    onHerdWatchEnded: (verdict) => {
      setState('ended');
      sayOfReplay('End of the replay: ' + describe(verdict), true);
    },
    onHerdWatchFailed: refuse
  },
  failed: refuse
});

// The best time's replay.
export function watchBest() {
  const kept = readBest();
  if (kept) watch(bytesOf(kept.replay));
}

document.getElementById('watch-again').addEventListener('click', () => {
  if (watched) watch(watched);
});
document.getElementById('replay-restart').addEventListener('click', () => {
  if (watched) watch(watched);
  focusField();
});
pauseButton.addEventListener('click', () => {
  paused = !paused;
  setPace();
  focusField();
});
document.querySelectorAll('#replay-speeds button').forEach((b) => {
  b.addEventListener('click', () => {
    speed = Number(b.getAttribute('data-speed'));
    if (SPEEDS.indexOf(speed) < 0) speed = 1;
    setPace();
    focusField();
  });
});

// Space and P pause a replay and go on, by the watcher's own rule; no other key means
// anything while one plays.
window.addEventListener('keydown', (e) => {
  const watcher = watcherModule();
  if (!watching() || e.ctrlKey || e.altKey || e.metaKey || !watcher || e.key.length !== 1 ||
      !watcher._herd_pauses_replay(e.key.charCodeAt(0))) return;
  if (e.target && /^(BUTTON|INPUT)$/.test(e.target.tagName)) return;
  e.preventDefault();
  paused = !paused;
  setPace();
});
// A replay watched in a tab that is not seen waits for the player to come back.
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden' && watching() && !paused) {
    paused = true;
    setPace();
  }
});

