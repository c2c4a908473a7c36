// The game's two modules, loaded and switched: the game as played (herd.js, loaded with the
// page), and the player of replays (herd-watch.js, loaded the first time a replay is watched).
// Each asks here for its next game; only one runs at a time.

const canvas = document.getElementById('screen');

// What every module is given: {display, onText(lines, seconds), onAbort(what)}.
let common = null;

// Each module: its options (the module itself once it runs), the answer to call when it waits
// for its next game, and whether it runs one (a game, or the notice after it).
const modules = {
  play: {module: null, answer: null, running: false},
  watch: {module: null, answer: null, running: false, loading: false}
};
let wanted = null;      // the next game once chosen: {kind: 'play'} or {kind: 'watch', bytes}
let holding = false;    // no game until the player chooses (a link read, a bad replay)
// The replay player's options and what to do when it cannot be loaded, from the page's side of
// replays.
let watcher = null;
// The game as played once loaded, or null when it cannot be: what the page asks of the game
// before the replay player is loaded. Settled once, never rejected.
let settlePlayed = null;
const played = new Promise((settle) => {
  settlePlayed = settle;
});

export function configure(given) {
  common = given;
}

// Loads one of the game's modules. `options` gets what every module is given and becomes the
// module; the promise gives it, or an Error saying why not.
export function loadModule(src, factory, options) {
  return new Promise((resolve, reject) => {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      reject(new Error('this browser has no WebAssembly.'));
      return;
    }
    const notLoaded = () => reject(new Error('the game could not be loaded (' + src + ').'));
    const script = document.createElement('script');
    script.src = src;
    script.onerror = notLoaded;
    script.onload = () => {
      if (typeof window[factory] !== 'function') {
        notLoaded();
        return;
      }
      options.canvas = canvas;
      options.onHerdDrawn = (x, y, w, h) => common.display.copy(x, y, w, h);
      options.onHerdPresented = () => common.display.flush();
      options.onHerdText = common.onText;
      options.onAbort = common.onAbort;
      options.print = (text) => console.log(text);
      options.printErr = (text) => console.warn(text);
      window[factory](options).then(resolve, (error) => {
        reject(new Error('the game could not be started (' + error + ').'));
      });
    };
    document.body.appendChild(script);
  });
}

// Whatever runs is asked to end; each module then asks for its next game again, and may be
// given it at once, before this returns: so the ones to end are those that run now.
function leaveAll() {
  const ending = [modules.play, modules.watch].filter((m) => m.running);
  ending.forEach((m) => m.module.herdLeave());
}

function loadWatcher() {
  const m = modules.watch;
  if (m.loading || m.module || !watcher) return;
  m.loading = true;
  const options = Object.assign({onHerdNextGame: asks('watch')}, watcher.options);
  m.module = options;
  loadModule('herd-watch.js', 'createHerdWatch', options).then(() => {
    m.loading = false;
  }, (error) => {
    m.loading = false;
    m.module = null;
    m.answer = null;
    watcher.failed(error.message.replace(/^the game/, 'the replay player'));
  });
}

// Gives the chosen game to its module once nothing else runs, loading the replay player the
// first time it is wanted.
function dispatch() {
  if (!wanted) return;
  if (modules.play.running || modules.watch.running) {
    leaveAll();
    return;
  }
  const m = modules[wanted.kind];
  if (!m.answer) {
    if (wanted.kind === 'watch') loadWatcher();
    return;
  }
  const give = m.answer, bytes = wanted.bytes || null;
  m.answer = null;
  m.running = true;
  wanted = null;
  give(bytes);
}

// A module's question for its next game. The game played goes on with another unless the
// player chose something else or the page holds.
function asks(kind) {
  return (give) => {
    const m = modules[kind];
    m.answer = give;
    m.running = false;
    if (kind === 'play' && !wanted && !holding && !modules.watch.running) wanted = {kind: 'play'};
    dispatch();
  };
}

// The next game, 'play' or 'watch' (with the replay's bytes): given to its module as soon as
// whatever runs now has ended.
export function choose(kind, bytes) {
  holding = false;
  wanted = {kind: kind, bytes: bytes};
  dispatch();
}

// No game until the player chooses one: a link is being read.
export function hold() {
  holding = true;
}

// No game until the player chooses one, and whatever runs ends: a replay was refused.
export function holdAndLeave() {
  holding = true;
  wanted = null;
  leaveAll();
}

// Loads the game played with `options` and its own question for its next game.
export function startPlaying(options) {
  modules.play.module = options;
  options.onHerdNextGame = asks('play');
  const loading = loadModule('herd.js', 'createHerd', options);
  loading.then(settlePlayed, () => settlePlayed(null));
  return loading;
}

// The bounds on a replay the page takes in, the reader's own from the game's module: {bytes},
// the most a replay file or a link's unpacked replay may hold; null when the game cannot be
// loaded. Known once the game is, before the replay player is loaded.
export function replayLimits() {
  return played.then((game) => game && game._herd_max_replay_bytes ? {bytes: game._herd_max_replay_bytes()} : null);
}

// How the replay player is made: `options`, its part of what the module is given, and
// `failed(message)` when it cannot be loaded.
export function setWatcher(given) {
  watcher = given;
}

// The replay player once it runs, or null.
export function watcherModule() {
  return modules.watch.module;
}
