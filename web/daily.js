// The daily challenge, and what the page needs of the board on every visit. The daily challenge
// starts a game from the UTC day's launch time of day, which the game's own code gives, so it
// plays offline too. The board is the herd-board server on the page's own origin under /api/;
// a host tells the page that it has one with the header "Herd-Board" on the page itself, and
// where none answers (a plain static host, offline) none of the board's parts are shown. This
// module asks for the header and the board, shows "Board" when the board answers, and loads the
// board's own module (board.js) only on a host with a board and only when it is needed: when a
// game has ended, when the player opens the panel, or when a run kept offline waits to be sent.
// The page (page.js) tells it how to play and watch (attach), when to begin asking (begin) and
// when a game launches (launchMicros); the end notice tells it when it comes and goes
// (page_state.js). The board's module imports what the two share from here.
import {lastGame, watchEndNotice} from './page_state.js';

const API = '/api/';
export const KEY_QUEUE = 'herd-board-queue';
const ASK_MILLIS = 8000;

const notice = document.getElementById('notice');
const noticeText = document.getElementById('notice-text');
const playAgain = document.getElementById('play-again');
const replays = document.getElementById('replays');

let page = null;           // the page's side: {play(), watch(bytes), game()}
let pendingDaily = null;   // the daily game asked for: {date, micros}
let currentDaily = null;   // the daily game that runs, if any
let hostBoard = false;     // whether the page's host said it has a board, when last asked
let reachable = false;     // whether the board has answered on this page
let today = null;          // the board's /api/daily answer: {board, start, maxBody}
let board = null;          // the board's module, once asked for (a promise)

// ---- Small helpers, the board's too.

export function element(tag, attributes, text) {
  const e = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) e.setAttribute(name, value);
  if (text !== undefined) e.textContent = text;
  return e;
}

export function readStored(key, fallback) {
  try {
    const value = JSON.parse(localStorage.getItem(key));
    return value === null ? fallback : value;
  } catch (e) {
    return fallback;
  }
}

export function store(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    // No storage: the page forgets it when it closes.
  }
}

// ---- The daily challenge.

export function utcDays(millis) {
  return Math.floor(millis / 86400000);
}

export function dateOfDays(days) {
  return new Date(days * 86400000).toISOString().slice(0, 10);
}

// The day's launch time in microseconds since midnight, from the game's own function; null
// before the game is loaded.
export function dailyMicros(days) {
  const game = page && page.game();
  if (!game || typeof game._herd_daily_launch_micros !== 'function') return null;
  const micros = game._herd_daily_launch_micros(days);
  return micros >= 0 ? micros : null;
}

// A replay's launch time in microseconds since midnight, as the game's own reader of replays
// reads it; null before the game is loaded, or for a text with no `start` it takes.
export function replayStartMicros(replay) {
  const game = page && page.game();
  if (!game || typeof game._herd_replay_start_micros !== 'function' || !game.HEAPU8) return null;
  const bytes = new TextEncoder().encode(replay);
  const at = game._malloc(bytes.length || 1);
  if (!at) return null;
  let micros;
  try {
    game.HEAPU8.set(bytes, at);
    micros = game._herd_replay_start_micros(at, bytes.length);
  } finally {
    game._free(at);
  }
  return micros >= 0 ? micros : null;
}

function startDaily() {
  const days = utcDays(Date.now());
  const micros = dailyMicros(days);
  if (micros === null) return;
  pendingDaily = {date: dateOfDays(days), micros};
  page.play();
}

// ---- Asking the board.

export class Unreachable extends Error {}

// A request to the board: its JSON answer with the status, or Unreachable when none came (or
// the host in front of it had no board to give it to).
export async function ask(path, options) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), ASK_MILLIS);
  let response;
  try {
    response = await fetch(API + path, Object.assign({cache: 'no-store', signal: abort.signal}, options));
  } catch (e) {
    throw new Unreachable('the board cannot be reached');
  } finally {
    clearTimeout(timer);
  }
  // The board answers everything in JSON; anything else is a host without one (its page of
  // "not found", or a proxy whose board is down).
  if (!/json/.test(response.headers.get('Content-Type') || '')) {
    throw new Unreachable('the board cannot be reached');
  }
  let body = null;
  try {
    body = await response.json();
  } catch (e) {
    throw new Unreachable('the board gave an answer that is not JSON');
  }
  return {status: response.status, body};
}

// Whether the board answers now, with the day's board and start.
export async function probe() {
  try {
    const answer = await ask('daily');
    const ok = answer.status === 200 && answer.body && typeof answer.body.board === 'string' &&
        typeof answer.body.start === 'number';
    if (ok) today = answer.body;
    setReachable(ok);
  } catch (e) {
    setReachable(false);
  }
  return reachable;
}

// Whether the page's host says it has a board behind /api/ (the Herd-Board header on the
// page): a host without one is never asked there, so its "not found" does not come up on every
// visit.
async function hostHasBoard() {
  try {
    const response = await fetch(location.pathname, {method: 'HEAD', cache: 'no-store'});
    return response.headers.has('Herd-Board');
  } catch (e) {
    return false;
  }
}

// Asks the host, then the board: whether the board answers now.
export async function check() {
  hostBoard = await hostHasBoard();
  if (!hostBoard) {
    setReachable(false);
    return false;
  }
  return probe();
}

// The board's module, loaded once on a host with a board; null where there is none or it
// cannot be loaded (offline before it was ever kept).
function withBoard() {
  if (!hostBoard) return Promise.resolve(null);
  if (!board) {
    board = import('./board.js');
    board.catch(() => {
      board = null;
    });
  }
  return board.catch(() => null);
}

// Online again, or the page's first look: a run kept offline is sent once the board answers.
async function whenOnline() {
  if (!(await check())) return;
  if (readStored(KEY_QUEUE, []).length) {
    const b = await withBoard();
    if (b) b.flush();
  }
}

// ---- What the page shows of it.

// The daily challenge's buttons: by the replay file's chooser, and on the end notice.
const dailyButton = element('button', {type: 'button', id: 'daily'}, 'Daily challenge');
const noticeDaily = element('button', {type: 'button', id: 'notice-daily', hidden: ''}, 'Daily challenge');
const dailyNote = element('p', {id: 'daily-note', hidden: ''});
const boardButton = element('button', {type: 'button', id: 'board-open', hidden: ''}, 'Board');
// The notice's own "Board": where the room is short, the bar below the field is not shown.
const noticeBoard = element('button', {type: 'button', id: 'notice-board', hidden: ''}, 'Board');
replays.appendChild(dailyButton);
replays.appendChild(boardButton);
notice.insertBefore(dailyNote, noticeText);
playAgain.insertAdjacentElement('afterend', noticeDaily);
noticeDaily.insertAdjacentElement('afterend', noticeBoard);

// Told whether the board answers.
const reachableWatchers = [];

function setReachable(yes) {
  reachable = yes;
  boardButton.hidden = !yes;
  noticeBoard.hidden = !yes;
  reachableWatchers.forEach((watcher) => watcher(yes));
}

function openPanel() {
  withBoard().then((b) => {
    if (b) b.openPanel();
  });
}

// The end notice of a game: the daily challenge's part of it while it stands (the notice is
// also the replays', whose own parts these are not).
watchEndNotice({
  comes: () => {
    const game = lastGame();
    const date = game && game.date;
    dailyNote.hidden = !date;
    if (date) dailyNote.textContent = 'Daily challenge of ' + date;
    noticeDaily.hidden = false;
  },
  goes: () => {
    dailyNote.hidden = true;
    noticeDaily.hidden = true;
  }
});

// ---- The board's side.

// Whether the board has answered on this page, and its /api/daily answer (null before one).
export function isReachable() {
  return reachable;
}

export function todaysBoard() {
  return today;
}

// Tells `watcher(yes)` whenever the board is found to answer or not.
export function onReachable(watcher) {
  reachableWatchers.push(watcher);
}

// Watches a replay's bytes (a run of the board).
export function watch(bytes) {
  page.watch(bytes);
}

// ---- The page's side.

// How the page plays a game of one's own and watches a replay's bytes, and its game's module
// (null before it is loaded).
export function attach(given) {
  page = given;
}

// After the game's first frame, or once the page is idle where no game is played first: asks
// the host and the board, and sends what was kept offline.
let begun = false;
export function begin() {
  if (begun) return;
  begun = true;
  window.addEventListener('online', whenOnline);
  if (location.protocol !== 'file:') whenOnline();
}

// A game launches: the daily game's launch time when that was asked for, else null for the
// page's own clock.
export function launchMicros() {
  currentDaily = pendingDaily;
  pendingDaily = null;
  return currentDaily ? currentDaily.micros : null;
}

// The day of the daily challenge the game that runs plays; null for any other game.
export function playedDate() {
  return currentDaily ? currentDaily.date : null;
}

// A game played is ending: on a host with a board, its module is loaded before the end
// notice shows, so that the notice comes whole. Settles when it is, or cannot be, loaded.
export function gameEnding() {
  return withBoard().then(() => {});
}

dailyButton.addEventListener('click', startDaily);
noticeDaily.addEventListener('click', startDaily);
boardButton.addEventListener('click', openPanel);
noticeBoard.addEventListener('click', openPanel);
