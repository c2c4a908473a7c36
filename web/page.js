// The page around the game: loading it, the field's size, the report and the notice when a
// game ends or cannot run, pause, gamepads, full screen and the worker. Its parts are modules of
// their own: the page's state (page_state.js), the game's modules (game_modules.js), the field's
// size, gamepads and touch; what is kept of the games (keeping.js) is loaded when the first game
// ends, replays (replay.js) when the first is to be watched; the daily challenge (daily.js) is
// part of the page, and loads the board's own module where the host has a board.
import * as daily from './daily.js';
import {Display, sidewaysFitting} from './field_size.js';
import * as modules from './game_modules.js';
import {watch as watchGamepads} from './gamepad.js';
import {endNotice, focusField, focusGame, gameLaunched, gameRecorded, hideNotice, hideOwnParts, lastGame,
        offerReplay, onNotice, playing, say, sayEnded, sayOfReplay, setState, showReplayControls, state}
  from './page_state.js';
import {setUpTouch} from './touch.js';

// What the modules the page loads later (keeping.js, replay.js, board.js) share with it, from
// this one copy: the page's state, the daily challenge's side of the board and the game's
// modules. They import it from the page's own script, which the browser has already run:
// were they to import those modules themselves, the bundle would split them into a chunk of
// their own, which the page would then fetch before its first frame.
export * from './page_state.js';
export * from './daily.js';
export * from './game_modules.js';

const body = document.body;
const canvas = document.getElementById('screen');
const field = document.getElementById('field');
const pausedNotice = document.getElementById('paused');
const spoken = document.getElementById('spoken');
const fullScreen = document.getElementById('full-screen');
const pauseButton = document.getElementById('pause');
const report = document.getElementById('report');
const frame = document.getElementById('frame');
const display = new Display(canvas, frame, field);
let game = null;
// The time of the report on the screen, as the game gave it; null without one.
let reportedTime = null;
// Whether "~" went to this game: its report may then not be for five sheep penned.
let tildeSent = false;

// ---- What the page says ----

function cannotRun(why) {
  setState('failed');
  say('herd cannot run on this page: ' + why);
}

// The screen's text (the report), also for a screen reader, line by line, and the time of the
// report among it.
function showText(lines, seconds) {
  spoken.textContent = '';
  reportedTime = seconds || null;
  lines.split('\n').forEach((line) => {
    if (!line) return;
    const p = document.createElement('p');
    p.textContent = line;
    spoken.appendChild(p);
  });
  showReport();
}

// The report's time as the page's own text, large enough to read at once on a phone: in the
// free band under the field, or over the field's lower part. The canvas keeps its own.
function showReport() {
  report.hidden = reportedTime === null || !playing();
  if (report.hidden) return;
  const how = tildeSent ? 'The game has ended: ' : 'All five sheep are in the pen: ';
  const go = body.classList.contains('touch') ? 'Tap z (or press z) to go on.' : 'Press z to go on.';
  report.textContent = how + reportedTime + ' seconds. ' + go;
  fitBand();
}

// What the end notice says of a game, from its verdict.
function endWords(v) {
  const time = v && v.seconds ? ': ' + v.seconds + ' seconds.' : '';
  switch (v && v.kind) {
    case 'esc': return 'The game has ended (Esc).';
    case 'tilde': return 'The game has ended' + (time || '.');
    case 'penned': return time ? 'All five sheep are in the pen' + time
                               : 'The game has ended: all five sheep are in the pen.';
    case 'error': return 'The game stopped: ' + v.message;
    default: return 'The game has ended.';
  }
}

function ended() {
  const last = lastGame();
  // Saving, sharing and the best time come with the first end of a game, and the board's part
  // of the notice where the host has a board.
  const keeping = import('./keeping.js').then((k) => {
    if (last) k.recorded(last.replay, last.verdict);
    return k;
  }, () => null);
  Promise.all([keeping, daily.gameEnding()]).then(([keeping]) => {
    setState('ended');
    showPaused(false);
    report.hidden = true;
    showReplayControls(false);
    offerReplay(!!(keeping && last));
    if (keeping) keeping.showBest();
    // The daily challenge's and the board's parts come with the notice (page_state.js).
    sayEnded(endWords(last && last.verdict));
    keepLaterWhenIdle();
  });
}

// Once the first game has ended and the page is idle, the worker keeps what only replays need,
// so that replays play offline from then on; it was left out of the first visit's downloads.
let keepingLater = false;
function keepLaterWhenIdle() {
  if (keepingLater || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
  keepingLater = true;
  const idle = window.requestIdleCallback || ((then) => setTimeout(then, 1000));
  idle(() => {
    navigator.serviceWorker.ready.then((registration) => {
      if (registration.active) registration.active.postMessage('keep-later');
    }).catch(() => {});
  }, {timeout: 5000});
}

function showPaused(paused) {
  pausedNotice.hidden = !paused;
  body.classList.toggle('paused', paused);
  pauseButton.setAttribute('aria-pressed', String(paused));
}

function startAgain() {
  if (!game || state() !== 'ended') return;
  hideNotice();
  spoken.textContent = '';
  reportedTime = null;
  tildeSent = false;
  setState('loading');
  showReplayControls(false);
  hideOwnParts();
  modules.choose('play');
}

// A game of one's own, after a replay or a refused one.
function play() {
  // A reload then starts a game too, not the link's replay again.
  if (/^#r=/.test(location.hash)) history.replaceState(null, '', location.pathname + location.search);
  hideNotice();
  showReplayControls(false);
  setState('loading');
  hideOwnParts();
  modules.choose('play');
}

// ---- Replays, loaded when the first is to be watched ----

let replays = null;
function withReplays(then) {
  if (!replays) {
    replays = import('./replay.js');
    replays.catch(() => {
      replays = null;
    });
  }
  replays.then(then, () => {
    setState('failed');
    showReplayControls(false);
    sayOfReplay('This replay cannot be watched: the replay player could not be loaded.', false);
    modules.holdAndLeave();
  });
}

function readFragment() {
  if (!/^#r=/.test(location.hash)) return;
  // No game starts while the link is read.
  modules.hold();
  setState('loading');
  withReplays((r) => r.readFragment());
}

const fileInput = document.getElementById('replay-file');
fileInput.addEventListener('change', () => {
  const file = fileInput.files[0];
  fileInput.value = '';
  if (file) withReplays((r) => r.readFile(file));
});
document.addEventListener('dragover', (e) => {
  if (e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') >= 0) {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  }
});
document.addEventListener('drop', (e) => {
  if (!e.dataTransfer || !e.dataTransfer.files.length) return;
  e.preventDefault();
  const file = e.dataTransfer.files[0];
  withReplays((r) => r.readFile(file));
});
window.addEventListener('hashchange', readFragment);
document.getElementById('watch-best').addEventListener('click', () => withReplays((r) => r.watchBest()));
document.getElementById('notice-play').addEventListener('click', play);
document.getElementById('replay-play').addEventListener('click', play);

// ---- The game ----

daily.attach({play: play, watch: (bytes) => withReplays((r) => r.watch(bytes)), game: () => game});

function start() {
  const options = {
    onHerdFirstFrame: () => {
      if (!performance.getEntriesByName('herd-first-frame').length) performance.mark('herd-first-frame');
      hideNotice();
      // A game left while paused (for the daily challenge, say) takes its pause with it.
      showPaused(false);
      setState('playing');
      focusGame();
      daily.begin();
    },
    onHerdPaused: showPaused,
    onHerdRecorded: (replay, verdict) => gameRecorded(replay, verdict, daily.playedDate()),
    onHerdEnded: ended,
    // A daily challenge's game launches at the day's time; any other at the clock's.
    herdLaunchMicros: () => {
      gameLaunched();
      return daily.launchMicros();
    }
  };
  modules.startPlaying(options).then((module) => {
    game = module;
  }, (error) => cannotRun(error.message));
}

// Without a worker, a host that sends no cache headers lets the browser show its own copy of
// the page for days. When the page came from that copy, ask the host: the answer refreshes the
// copy, and a newer build is shown at once if the player has not begun.
function checkBuild() {
  const entry = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
  const mark = document.querySelector('meta[name="herd-build"]');
  if (!entry || entry.transferSize !== 0 || !mark || !window.fetch) return;
  if (navigator.serviceWorker && navigator.serviceWorker.controller) return;
  let begun = false;
  const begin = () => {
    begun = true;
  };
  window.addEventListener('keydown', begin, true);
  window.addEventListener('pointerdown', begin, true);
  fetch(location.href.split('#')[0], {cache: 'no-cache'}).then((response) => response.ok ? response.text() : '')
    .then((text) => {
      const found = /<meta name="herd-build" content="([^"]*)"/.exec(text);
      if (found && found[1] !== mark.content && !begun) location.reload();
    }).catch(() => {});
}

// Every key the game is given, from the keyboard (which the game reads itself), the touch
// controls or a gamepad, passes here first.
function noteKey(key) {
  if (key === '~' && playing()) tildeSent = true;
}

function send(key) {
  noteKey(key);
  if (game) game.herdKey(key);
}

// Keys typed into a text field, or meant for a panel over the game, are the page's (the game
// takes none of them either).
window.addEventListener('keydown', (e) => {
  const t = e.target;
  if (!(t && t.closest && t.closest('input, textarea, select, dialog[open], [contenteditable]'))) noteKey(e.key);
}, true);

setUpTouch(send, display);

// Upright, the band between the field and the controls says that sideways is larger, where it
// is (a tablet's field is nearly as large either way), unless the report stands there. The band is
// what the field leaves of its space.
function fitBand() {
  const band = field.clientHeight - frame.offsetHeight - 8;
  const larger = sidewaysFitting(innerWidth, innerHeight) * 640 > 1.1 * frame.offsetWidth;
  body.classList.toggle('band', band >= 24 && larger);
}

// ---- Pause, gamepads, full screen ----

// A tap or a click on the paused field goes on.
field.addEventListener('click', () => {
  if (body.classList.contains('paused')) send('Resume');
  focusGame();
});

watchGamepads((key) => {
  if (endNotice() && /^(Space|I|J|K|L)$/.test(key)) {
    onNotice(key);
  } else if (key === 'Space' && state() === 'ended') {
    startAgain();
  } else {
    send(key);
  }
}, {
  // The game's own table and stick rule; before the game is loaded, nothing is pressed.
  buttonKey: (index) => game && game.herdPadKey ? game.herdPadKey(index) : '',
  stickKey: (vertical, side) => game && game.herdPadStickKey ? game.herdPadStickKey(vertical, side) : '',
  stickSide: (held, value) => game ? game._herd_stick_side(held, value) : 0
}, () => {
  body.classList.add('gamepad');
  display.update();
});

if (document.fullscreenEnabled && document.documentElement.requestFullscreen) {
  fullScreen.hidden = false;
  fullScreen.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
    focusGame();
  });
}

document.getElementById('play-again').addEventListener('click', startAgain);

function fit() {
  display.update();
  fitBand();
}
if (window.ResizeObserver) new ResizeObserver(fit).observe(field);
window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);
field.addEventListener('pointerdown', focusGame);
fit();
focusField();

modules.configure({
  display: display,
  onText: showText,
  onAbort: (what) => cannotRun('the game stopped unexpectedly (' + what + ').')
});
// A link's replay holds the game before the game's first question.
readFragment();
start();
// The page asks for the board after the game's first frame, or once the page is idle where no
// game is played first (a link's replay): the first frame waits for none of it.
const whenIdle = window.requestIdleCallback || ((then) => setTimeout(then, 1000));
window.addEventListener('load', () => whenIdle(daily.begin, {timeout: 3000}));

if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).catch(() => {});
  // While this page is open, the worker of a newer build keeps the files of this one (sw.js).
  const build = document.querySelector('meta[name="herd-build"]');
  if (build && navigator.locks) {
    navigator.locks.request('herd-' + build.content, {mode: 'shared'}, () => new Promise(() => {})).catch(() => {});
  }
}
checkBuild();
