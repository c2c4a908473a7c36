// The daily challenge and the board of proven times on the page. The daily challenge starts a
// game from the UTC day's launch time of day, which the game's own code gives, so it plays
// offline too. The board is the herd-board server on the page's own origin under /api/: after
// a game with all five sheep in the pen the end notice offers to submit it, then shows its rank
// and the top ten, each row with "Watch"; a panel shows today's daily board and the open one,
// and takes a replay file recorded in the window. A run that cannot reach the board is kept
// and sent once the page is online again. Where no board answers (a plain static host,
// offline), none of the board's parts are shown and the game is as it was. A host tells the page
// that it has a board with the header "Herd-Board" on the page itself. The page (page.js) loads
// this module after its game's first frame, and tells it how to play and watch (attach), when a
// game launches (launchMicros), is recorded (recorded) and has ended (gameEnded).

const API = '/api/';
const KEY_PLAYER = 'herd-player';
const KEY_NAME = 'herd-name';
const KEY_QUEUE = 'herd-board-queue';
const KEY_MINE = 'herd-board-mine';
// As the server takes them: a body of 64 KB at most, of which the replay is nearly all.
const MAX_REPLAY_BYTES = 60 * 1024;
const MAX_QUEUED = 20;
const TOP = 10;
const ASK_MILLIS = 8000;
const RETRY_MILLIS = 30000;
const MICROS_PER_DAY = 86400e6;

const notice = document.getElementById('notice');
const noticeText = document.getElementById('notice-text');
const playAgain = document.getElementById('play-again');
const replays = document.getElementById('replays');

let page = null;           // the page's side: {play(), watch(bytes), game()}
let pendingDaily = null;   // the daily game asked for: {date, micros}
let currentDaily = null;   // the daily game that runs, if any
let lastGame = null;       // the last game recorded: {replay, verdict, board, date}
let reachable = false;     // whether the board has answered on this page
let today = null;          // the board's /api/daily answer
let retryTimer = 0;

// ---- Small helpers.

function element(tag, attributes, text) {
  const e = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) e.setAttribute(name, value);
  if (text !== undefined) e.textContent = text;
  return e;
}

function readStored(key, fallback) {
  try {
    const value = JSON.parse(localStorage.getItem(key));
    return value === null ? fallback : value;
  } catch (e) {
    return fallback;
  }
}

function store(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    // No storage: the page forgets it when it closes.
  }
}

function base64url(bytes) {
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The player's key: made once, at random, and kept on this device.
function playerKey() {
  const kept = readStored(KEY_PLAYER, null);
  if (typeof kept === 'string' && /^[A-Za-z0-9_-]{16,128}$/.test(kept)) return kept;
  const key = base64url(crypto.getRandomValues(new Uint8Array(24)));
  store(KEY_PLAYER, key);
  return key;
}

// ---- The daily challenge.

function utcDays(millis) {
  return Math.floor(millis / 86400000);
}

function dateOfDays(days) {
  return new Date(days * 86400000).toISOString().slice(0, 10);
}

// The day's launch time in microseconds since midnight, from the game's own function; null
// before the game is loaded.
function dailyMicros(days) {
  const game = page && page.game();
  if (!game || typeof game._herd_daily_launch_micros !== 'function') return null;
  const micros = game._herd_daily_launch_micros(days);
  return micros >= 0 ? micros : null;
}

function startDaily() {
  const days = utcDays(Date.now());
  const micros = dailyMicros(days);
  if (micros === null) return;
  pendingDaily = {date: dateOfDays(days), micros};
  page.play();
}

// The board a replay belongs on: today's daily board if it starts at today's time, else open.
function boardOf(replay) {
  const start = /^[ \t]*start[ \t]+([0-9.]+)[ \t]*\r?$/m.exec(replay);
  const days = utcDays(Date.now());
  let micros = dailyMicros(days);
  if (micros === null && today) micros = Math.round(today.start * 1e6);
  if (start && micros !== null && Math.round(parseFloat(start[1]) * 1e6) === micros) {
    return 'daily-' + dateOfDays(days);
  }
  return 'open';
}

// ---- Talking to the board.

class Unreachable extends Error {}

// A request to the board: its JSON answer with the status, or Unreachable when none came (or
// the host in front of it had no board to give it to).
async function ask(path, options) {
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

async function probe() {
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

function errorLine(answer) {
  const line = answer.body && typeof answer.body.error === 'string' ? answer.body.error : '';
  return line || 'the board refused it (' + answer.status + ')';
}

// The run the player submitted that stands for them on each board: the best of theirs.
function remember(board, result) {
  const mine = readStored(KEY_MINE, {});
  const kept = mine[board];
  if (!kept || typeof kept.seconds !== 'number' || result.seconds < kept.seconds) {
    mine[board] = {id: result.id, seconds: result.seconds};
    store(KEY_MINE, mine);
  }
}

function mineOn(board) {
  const kept = readStored(KEY_MINE, {})[board];
  return kept && kept.id !== undefined ? String(kept.id) : null;
}

// Sends a run. Gives {result} or {error}; a run that cannot reach the board now is kept for
// later and gives {kept: true}.
async function submit(run) {
  try {
    const answer = await ask('runs', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({board: run.board, name: run.name, player: playerKey(), replay: run.replay})
    });
    if (answer.status === 200 || answer.status === 201) {
      remember(run.board, answer.body);
      return {result: answer.body};
    }
    // Too many at once, or the server busy: later, then.
    if (answer.status === 429 || answer.status === 503) return keep(run);
    return {error: errorLine(answer)};
  } catch (e) {
    if (e instanceof Unreachable) return keep(run);
    throw e;
  }
}

function keep(run) {
  const queue = readStored(KEY_QUEUE, []).filter((q) => q.replay !== run.replay || q.board !== run.board);
  queue.push(run);
  store(KEY_QUEUE, queue.slice(-MAX_QUEUED));
  scheduleRetry();
  return {kept: true};
}

// Sends what was kept, oldest first, until the board cannot be reached again. A run the
// board refuses is dropped: it would be refused again.
let flushing = false;
async function flush() {
  if (flushing) return;
  flushing = true;
  try {
    for (;;) {
      const queue = readStored(KEY_QUEUE, []);
      if (!Array.isArray(queue) || !queue.length) break;
      const run = queue[0];
      let outcome;
      try {
        const answer = await ask('runs', {
          method: 'POST',
          headers: {'Content-Type': 'application/json'},
          body: JSON.stringify({board: run.board, name: run.name, player: playerKey(), replay: run.replay})
        });
        if (answer.status === 429 || answer.status === 503) break;
        outcome = answer.status === 200 || answer.status === 201 ? {result: answer.body} : {error: errorLine(answer)};
        if (outcome.result) remember(run.board, outcome.result);
      } catch (e) {
        break;
      }
      store(KEY_QUEUE, readStored(KEY_QUEUE, []).filter((q) => q.replay !== run.replay || q.board !== run.board));
      submitted(run, outcome);
    }
  } finally {
    flushing = false;
    scheduleRetry();
  }
}

function scheduleRetry() {
  clearTimeout(retryTimer);
  retryTimer = 0;
  if (readStored(KEY_QUEUE, []).length) retryTimer = setTimeout(whenOnline, RETRY_MILLIS);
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

async function whenOnline() {
  if (!(await hostHasBoard())) {
    setReachable(false);
    scheduleRetry();
    return;
  }
  if (await probe()) flush();
}

// ---- What the page shows.

const style = element('style');
// With the board's rows the notice can be taller than the field it stands on: it scrolls then,
// from its top, instead of spilling past the field's edges.
style.textContent = `
#notice { overflow-y: auto; justify-content: safe center; }
body[data-state="ended"] #notice:has(#watch-actions:not([hidden])) { justify-content: safe flex-end; }
#notice .board-list { font-size: 16px; }
#notice .board-list button { padding: 2px 10px; }
#board-submit, #board-file-part { margin-top: 10px; }
#board-submit input, #board-panel input[type="text"] { font: inherit; width: 12em; }
.board-list { list-style: none; margin: 6px 0; padding: 0; text-align: left; }
.board-list li { display: flex; gap: 8px; align-items: center; padding: 1px 4px; }
.board-list li.mine { background: #335; color: #ff5; }
.board-list .rank { min-width: 2.5em; text-align: right; }
.board-list .name { flex: 1; overflow-wrap: anywhere; }
.board-list .gap { justify-content: center; }
#board-panel { background: #111; color: #ccc; border: 1px solid #555; max-width: min(90vw, 36em);
  max-height: 90vh; overflow: auto; }
#board-panel h2 { font-size: 16px; margin: 8px 0 2px; }
`;
document.head.appendChild(style);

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

// The end notice's part: the name, "Submit to the board", then the rank and the top ten.
const submitPart = element('div', {id: 'board-submit', hidden: ''});
const nameInput = element('input', {type: 'text', id: 'board-name', maxlength: '20', autocomplete: 'nickname',
                                    'aria-label': 'Your name on the board', placeholder: 'Your name'});
const submitButton = element('button', {type: 'button', id: 'board-send'}, 'Submit to the board');
const submitStatus = element('p', {id: 'board-status', role: 'status'});
const submitList = element('ol', {id: 'board-top', class: 'board-list'});
const submitForm = element('p');
submitForm.append(nameInput, ' ', submitButton);
submitPart.append(submitForm, submitStatus, submitList);
notice.appendChild(submitPart);

// The board panel.
const panel = element('dialog', {id: 'board-panel', 'aria-label': 'Board'});
const dailyTitle = element('h2', {}, 'Today\u2019s daily challenge');
const dailyList = element('ol', {id: 'board-daily', class: 'board-list'});
const openTitle = element('h2', {}, 'Open board');
const openList = element('ol', {id: 'board-all', class: 'board-list'});
const filePart = element('div', {id: 'board-file-part'});
const fileLabel = element('label', {}, 'Submit a replay file: ');
const fileInput = element('input', {type: 'file', id: 'board-file', accept: '.herd,.replay,text/plain'});
const fileName = element('input', {type: 'text', id: 'board-file-name', maxlength: '20',
                                   'aria-label': 'Your name on the board', placeholder: 'Your name'});
const fileStatus = element('p', {id: 'board-file-status', role: 'status'});
const closeButton = element('button', {type: 'button', id: 'board-close'}, 'Close');
fileLabel.appendChild(fileInput);
filePart.append(fileName, ' ', fileLabel, fileStatus);
panel.append(dailyTitle, dailyList, openTitle, openList, filePart, closeButton);
document.body.appendChild(panel);

function setReachable(yes) {
  reachable = yes;
  boardButton.hidden = !yes;
  noticeBoard.hidden = !yes;
  if (!yes && !submitStatus.textContent) submitPart.hidden = true;
}

function penned(verdict) {
  return !!verdict && verdict.kind === 'penned';
}

// One board's rows, each name as text only, the player's own row marked.
function fillList(list, board, runs, extra) {
  list.textContent = '';
  const mine = mineOn(board);
  const row = (run) => {
    const li = element('li');
    if (mine !== null && String(run.id) === mine) {
      li.classList.add('mine');
      li.setAttribute('aria-current', 'true');
    }
    const watchButton = element('button', {type: 'button', 'data-run': String(run.id)}, 'Watch');
    watchButton.addEventListener('click', () => watchRun(run.id, watchButton));
    li.append(element('span', {class: 'rank'}, String(run.rank)), element('span', {class: 'name'}, String(run.name)),
              element('span', {class: 'seconds'}, String(run.seconds) + ' s'), watchButton);
    if (mine !== null && String(run.id) === mine) li.appendChild(element('span', {class: 'you'}, '(you)'));
    return li;
  };
  runs.forEach((run) => list.appendChild(row(run)));
  const shown = new Set(runs.map((r) => r.id));
  const more = (extra || []).filter((r) => !shown.has(r.id));
  if (more.length) {
    list.appendChild(element('li', {class: 'gap'}, '\u2026'));
    more.forEach((run) => list.appendChild(row(run)));
  }
  if (!list.children.length) list.appendChild(element('li', {class: 'empty'}, 'No runs yet.'));
}

// The top ten of a board, and the player's own row with its neighbours when it is further down.
async function showBoard(list, board) {
  try {
    const top = await ask('boards/' + encodeURIComponent(board) + '?limit=' + TOP);
    if (top.status !== 200 || !Array.isArray(top.body.runs)) {
      list.textContent = '';
      list.appendChild(element('li', {class: 'empty'}, top.status === 404 ? 'No runs yet.' : errorLine(top)));
      return;
    }
    let around = [];
    const mine = mineOn(board);
    if (mine !== null && !top.body.runs.some((r) => String(r.id) === mine)) {
      const near = await ask('boards/' + encodeURIComponent(board) + '/around/' + encodeURIComponent(mine) + '?count=1');
      if (near.status === 200 && Array.isArray(near.body.runs)) around = near.body.runs;
    }
    fillList(list, board, top.body.runs, around);
  } catch (e) {
    list.textContent = '';
    list.appendChild(element('li', {class: 'empty'}, 'The board cannot be reached.'));
  }
}

async function watchRun(id, button) {
  button.disabled = true;
  try {
    const response = await fetch(API + 'runs/' + encodeURIComponent(id) + '/replay', {cache: 'no-store'});
    if (!response.ok) throw new Error('no replay');
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (panel.open) panel.close();
    submitPart.hidden = true;
    page.watch(bytes);
  } catch (e) {
    button.textContent = 'Not available';
  } finally {
    button.disabled = false;
  }
}

function boardTitle(board) {
  return board === 'open' ? 'the open board' : 'the daily challenge of ' + board.slice(6);
}

// What the notice says of a run sent (or kept, or refused).
function submitted(run, outcome) {
  if (!lastGame || lastGame.replay !== run.replay) return;
  submitStatus.textContent = '';
  if (outcome.kept) {
    submitStatus.textContent = 'The board cannot be reached: this run is kept and sent when the page is online.';
    return;
  }
  if (outcome.error) {
    submitStatus.textContent = 'Not on the board: ' + outcome.error;
    submitForm.hidden = false;
    return;
  }
  submitForm.hidden = true;
  submitStatus.textContent = 'Rank ' + outcome.result.rank + ' on ' + boardTitle(run.board) + ': ' +
      outcome.result.seconds + ' seconds.';
  showBoard(submitList, run.board);
}

async function send() {
  if (!lastGame || !penned(lastGame.verdict)) return;
  const name = nameInput.value.trim();
  if (!name) {
    submitStatus.textContent = 'Give a name for the board first.';
    nameInput.focus();
    return;
  }
  store(KEY_NAME, name);
  submitButton.disabled = true;
  const run = {board: lastGame.board, name, replay: lastGame.replay};
  try {
    submitted(run, await submit(run));
  } finally {
    submitButton.disabled = false;
  }
}

async function sendFile(file) {
  fileStatus.textContent = '';
  if (!file) return;
  if (file.size > MAX_REPLAY_BYTES) {
    fileStatus.textContent = file.name + ' is larger than the board takes (60 KB).';
    return;
  }
  const name = fileName.value.trim();
  if (!name) {
    fileStatus.textContent = 'Give a name for the board first.';
    fileName.focus();
    return;
  }
  store(KEY_NAME, name);
  let replay;
  try {
    replay = await file.text();
  } catch (e) {
    fileStatus.textContent = file.name + ' cannot be read.';
    return;
  }
  const run = {board: boardOf(replay), name, replay};
  const outcome = await submit(run);
  if (outcome.kept) fileStatus.textContent = 'The board cannot be reached: the run is kept and sent when the page is online.';
  else if (outcome.error) fileStatus.textContent = 'Not on the board: ' + outcome.error;
  else fileStatus.textContent = 'Rank ' + outcome.result.rank + ' on ' + boardTitle(run.board) + ': ' + outcome.result.seconds + ' seconds.';
  refreshPanel();
}

function refreshPanel() {
  const daily = today ? today.board : 'daily-' + dateOfDays(utcDays(Date.now()));
  dailyTitle.textContent = 'Today\u2019s daily challenge (' + daily.slice(6) + ')';
  showBoard(dailyList, daily);
  showBoard(openList, 'open');
}

async function openPanel() {
  fileName.value = readStored(KEY_NAME, '') || '';
  if (!panel.open) panel.showModal();
  await probe();
  refreshPanel();
}

// ---- The game's side.

// A game played has ended and the page's end notice says so: the board's part of the notice.
export function gameEnded() {
  submitStatus.textContent = '';
  submitList.textContent = '';
  submitForm.hidden = false;
  const shown = lastGame !== null;
  dailyNote.hidden = !(shown && lastGame.date);
  if (shown && lastGame.date) dailyNote.textContent = 'Daily challenge of ' + lastGame.date;
  noticeDaily.hidden = false;
  submitPart.hidden = !(shown && reachable && penned(lastGame.verdict));
  if (!submitPart.hidden) nameInput.value = readStored(KEY_NAME, '') || '';
  endedText = noticeText.textContent;
}

// The notice is also the replays': whatever else it comes to say, the game's parts go.
let endedText = null;
new MutationObserver(() => {
  if (noticeText.textContent === endedText) return;
  endedText = null;
  submitPart.hidden = true;
  dailyNote.hidden = true;
  noticeDaily.hidden = true;
}).observe(noticeText, {childList: true, characterData: true, subtree: true});

// How the page plays a game of one's own and watches a replay's bytes, and its game's module
// (null before it is loaded).
export function attach(given) {
  page = given;
}

// A game launches: the daily game's launch time when that was asked for, else null for the
// page's own clock.
export function launchMicros() {
  currentDaily = pendingDaily;
  pendingDaily = null;
  lastGame = null;
  return currentDaily ? currentDaily.micros : null;
}

// A game played was recorded: its replay and its verdict ({kind, seconds, message}).
export function recorded(replay, verdict) {
  lastGame = {replay, verdict, board: currentDaily ? 'daily-' + currentDaily.date : 'open',
              date: currentDaily ? currentDaily.date : null};
}

dailyButton.addEventListener('click', startDaily);
noticeDaily.addEventListener('click', startDaily);
submitButton.addEventListener('click', send);
nameInput.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') send();
});
boardButton.addEventListener('click', openPanel);
noticeBoard.addEventListener('click', openPanel);
closeButton.addEventListener('click', () => panel.close());
fileInput.addEventListener('change', () => {
  sendFile(fileInput.files[0]);
  fileInput.value = '';
});
window.addEventListener('online', whenOnline);

if (location.protocol !== 'file:') whenOnline();
