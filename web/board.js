// The board of proven times on the page: after a game with all five sheep in the pen the end
// notice offers to submit it, then shows its rank and the top ten, each row with "Watch"; a
// panel shows today's daily board and the open one, and takes a replay file recorded in the
// window. A run that cannot reach the board is kept and sent once the page is online again.
// The daily challenge's module (daily.js) loads this one on a host with a board, once it is
// needed, and gives it what the two share (attach): asking the board, the page's storage, the
// day's board, the last game played and the end notice's comings and goings.

const KEY_PLAYER = 'herd-player';
const KEY_NAME = 'herd-name';
const KEY_QUEUE = 'herd-board-queue';
const KEY_MINE = 'herd-board-mine';
// As the server takes them: a body of 64 KB at most, of which the replay is nearly all.
const MAX_REPLAY_BYTES = 60 * 1024;
const MAX_QUEUED = 20;
const TOP = 10;
const RETRY_MILLIS = 30000;
const API = '/api/';

const notice = document.getElementById('notice');

let daily = null;          // what daily.js shares
let element, readStored, store, ask, Unreachable;
let retryTimer = 0;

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

// The board a replay belongs on: today's daily board if it starts at today's time, else open.
function boardOf(replay) {
  const start = /^[ \t]*start[ \t]+([0-9.]+)[ \t]*\r?$/m.exec(replay);
  const days = daily.utcDays(Date.now());
  let micros = daily.dailyMicros(days);
  const today = daily.today();
  if (micros === null && today) micros = Math.round(today.start * 1e6);
  if (start && micros !== null && Math.round(parseFloat(start[1]) * 1e6) === micros) {
    return 'daily-' + daily.dateOfDays(days);
  }
  return 'open';
}

// ---- Talking to the board.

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

// Sends what was kept once the board answers again.
async function whenOnline() {
  if (await daily.check()) flush();
  else scheduleRetry();
}

// ---- What the page shows.

let submitPart, nameInput, submitButton, submitStatus, submitList, submitForm;
let panel, dailyTitle, dailyList, openList, fileInput, fileName, fileStatus;

// The board's parts of the notice and its panel, and their style.
function build() {
  const style = element('style');
  // The notice itself scrolls where the board's rows make it taller than the field (style.css).
  style.textContent = `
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

  // The end notice's part: the name, "Submit to the board", then the rank and the top ten.
  submitPart = element('div', {id: 'board-submit', hidden: ''});
  nameInput = element('input', {type: 'text', id: 'board-name', maxlength: '20', autocomplete: 'nickname',
                                'aria-label': 'Your name on the board', placeholder: 'Your name'});
  submitButton = element('button', {type: 'button', id: 'board-send'}, 'Submit to the board');
  submitStatus = element('p', {id: 'board-status', role: 'status'});
  submitList = element('ol', {id: 'board-top', class: 'board-list'});
  submitForm = element('p');
  submitForm.append(nameInput, ' ', submitButton);
  submitPart.append(submitForm, submitStatus, submitList);
  notice.appendChild(submitPart);

  // The board panel.
  panel = element('dialog', {id: 'board-panel', 'aria-label': 'Board'});
  dailyTitle = element('h2', {}, 'Today\u2019s daily challenge');
  dailyList = element('ol', {id: 'board-daily', class: 'board-list'});
  const openTitle = element('h2', {}, 'Open board');
  openList = element('ol', {id: 'board-all', class: 'board-list'});
  const filePart = element('div', {id: 'board-file-part'});
  const fileLabel = element('label', {}, 'Submit a replay file: ');
  fileInput = element('input', {type: 'file', id: 'board-file', accept: '.herd,.replay,text/plain'});
  fileName = element('input', {type: 'text', id: 'board-file-name', maxlength: '20',
                               'aria-label': 'Your name on the board', placeholder: 'Your name'});
  fileStatus = element('p', {id: 'board-file-status', role: 'status'});
  const closeButton = element('button', {type: 'button', id: 'board-close'}, 'Close');
  fileLabel.appendChild(fileInput);
  filePart.append(fileName, ' ', fileLabel, fileStatus);
  panel.append(dailyTitle, dailyList, openTitle, openList, filePart, closeButton);
  document.body.appendChild(panel);

  submitButton.addEventListener('click', send);
  nameInput.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') send();
  });
  closeButton.addEventListener('click', () => panel.close());
  fileInput.addEventListener('change', () => {
    sendFile(fileInput.files[0]);
    fileInput.value = '';
  });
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
    daily.watch(bytes);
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
  const lastGame = daily.lastGame();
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
  const lastGame = daily.lastGame();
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
  const today = daily.today();
  const board = today ? today.board : 'daily-' + daily.dateOfDays(daily.utcDays(Date.now()));
  dailyTitle.textContent = 'Today\u2019s daily challenge (' + board.slice(6) + ')';
  showBoard(dailyList, board);
  showBoard(openList, 'open');
}

// The board panel, opened: the board is asked again for the day's board.
export async function openPanel() {
  fileName.value = readStored(KEY_NAME, '') || '';
  if (!panel.open) panel.showModal();
  await daily.probe();
  refreshPanel();
}

// ---- The daily module's side.

// What daily.js shares with the board: asking it, the page's storage, the day's board, the
// last game played and the end notice's comings and goings. The board's parts are built then.
export function attach(shared) {
  daily = shared;
  ({element, readStored, store, ask, Unreachable} = shared);
  build();
  // The board answers no more: the submission goes, unless it has something to say.
  daily.onReachable((yes) => {
    if (!yes && !submitStatus.textContent) submitPart.hidden = true;
  });
  daily.onLeave(() => {
    submitPart.hidden = true;
  });
}

// A game played has ended and its end notice says so: the board's part of the notice, while
// the notice still stands.
export function gameEnded() {
  if (!daily.endNoticeStands()) return;
  submitStatus.textContent = '';
  submitList.textContent = '';
  submitForm.hidden = false;
  const lastGame = daily.lastGame();
  submitPart.hidden = !(lastGame && daily.reachable() && penned(lastGame.verdict));
  if (!submitPart.hidden) nameInput.value = readStored(KEY_NAME, '') || '';
}

// Sends the runs kept offline, if any.
export {flush};
