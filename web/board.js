// The board of proven times on the page: after a game with all five sheep in the pen the end
// notice offers to submit it, then shows its rank and the top ten, each row with "Watch"; a
// panel shows today's daily board and the open one, and takes a replay file recorded in the
// window. A run that cannot reach the board is kept and sent once the page is online again.
// The daily challenge's module (daily.js) loads this one on a host with a board, once it is
// needed; the two share asking the board, the page's storage and the day's board, and the
// page's state gives the last game played and the end notice's comings and goings. Its style
// is the page's (style.css).
// The daily challenge's side and the page's state, from the page's own script (page.js says why).
import {ask, check, dailyMicros, dateOfDays, element, isReachable, KEY_QUEUE, lastGame, onReachable, probe,
        readStored, replayStartMicros, store, todaysBoard, Unreachable, utcDays, watch, watchEndNotice}
  from './page.js';
import {nameRefusal} from './board_name.js';

const KEY_PLAYER = 'herd-player';
const KEY_NAME = 'herd-name';
const KEY_MINE = 'herd-board-mine';
const MAX_QUEUED = 20;
const TOP = 10;
const RETRY_MILLIS = 30000;
const API = '/api/';

const notice = document.getElementById('notice');

let retryTimer = 0;

function base64url(bytes) {
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

const PLAYER_KEY = /^[A-Za-z0-9_-]{16,128}$/;

// The player's key: made once, at random, and kept on this device, or another device's key
// that the player gave it, so that the runs of both are one player's.
function playerKey() {
  const kept = readStored(KEY_PLAYER, null);
  if (typeof kept === 'string' && PLAYER_KEY.test(kept)) return kept;
  const key = base64url(crypto.getRandomValues(new Uint8Array(24)));
  store(KEY_PLAYER, key);
  return key;
}

// The board a replay belongs on: today's daily board if it starts at today's time, else open.
function boardOf(replay) {
  const start = replayStartMicros(replay);
  const days = utcDays(Date.now());
  let micros = dailyMicros(days);
  const today = todaysBoard();
  if (micros === null && today) micros = Math.round(today.start * 1e6);
  if (start !== null && micros !== null && start === micros) return 'daily-' + dateOfDays(days);
  return 'open';
}

// The most a request's body may hold, as the board says in its /api/daily answer; before it
// has said (offline, or a board that does not say), the limit herd-board(1) gives.
const FALLBACK_MAX_BODY = 64 * 1024;
function maxBody() {
  const today = todaysBoard();
  return today && Number.isInteger(today.maxBody) && today.maxBody > 0 ? today.maxBody : FALLBACK_MAX_BODY;
}

// A run's request body, as sent.
function bodyOf(run) {
  return JSON.stringify({board: run.board, name: run.name, player: playerKey(), replay: run.replay});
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

// Posts a run: {result} when the board took it as the player's (sent now, or again), {later:
// true} when it is busy or limits the rate (429, 503: the run is to be sent again later),
// {other: id} for a game on the board already as another player's run (409), {hidden: id} for
// one taken off the board (410), or {error}. Only the player's own is remembered as theirs.
// Throws Unreachable.
async function post(run) {
  const answer = await ask('runs', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: bodyOf(run)});
  if (answer.status === 200 || answer.status === 201) {
    remember(run.board, answer.body);
    return {result: answer.body};
  }
  if (answer.status === 429 || answer.status === 503) return {later: true};
  const id = answer.body && answer.body.id !== undefined ? String(answer.body.id) : null;
  if (answer.status === 409 && id !== null) return {other: id};
  if (answer.status === 410 && id !== null) return {hidden: id};
  return {error: errorLine(answer)};
}

// Sends a run. Gives {result} or {error}; a run that cannot reach the board now, or that the
// board asks to send later, is kept for later and gives {kept: true}. A run larger than the
// board takes is neither sent nor kept.
async function submit(run) {
  const tooLarge = sizeRefusal(new TextEncoder().encode(bodyOf(run)).length);
  if (tooLarge) return {error: tooLarge};
  try {
    const outcome = await post(run);
    return outcome.later ? keep(run, true) : outcome;
  } catch (e) {
    if (e instanceof Unreachable) return keep(run);
    throw e;
  }
}

// Keeps a run to send later, the newest MAX_QUEUED of them: {kept: true}, and `busy` when the
// board answered but asked for it later.
function keep(run, busy) {
  const queue = readStored(KEY_QUEUE, []).filter((q) => q.replay !== run.replay || q.board !== run.board);
  queue.push(run);
  store(KEY_QUEUE, queue.slice(-MAX_QUEUED));
  scheduleRetry();
  return {kept: true, busy: !!busy};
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
        outcome = await post(run);
      } catch (e) {
        break;
      }
      if (outcome.later) break;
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
  if (await check()) flush();
  else scheduleRetry();
}

// ---- What the page shows.

let submitPart, nameInput, submitButton, submitStatus, submitList, submitForm, watchOther;
let shareOffer, shareButton;
let panel, panelTitle, dailyDate, dailyList, openList, fileInput, fileName, fileStatus;
let keyShown, keyNew, keyStatus;
// The run the notice's game was sent as, once the board has it as the player's: its link can
// be shared then without a word.
let sentReplay = null;
// The other player's run the notice's game is, to watch.
let otherRun = null;
// Whether a share link waits for the run to be sent first.
let shareAfterSend = false;

// The board's parts of the notice and its panel.
function build() {
  // The end notice's part: the name, "Submit to the board", then the rank and the top ten.
  submitPart = element('div', {id: 'board-submit', hidden: ''});
  nameInput = element('input', {type: 'text', id: 'board-name', maxlength: '20', autocomplete: 'nickname',
                                'aria-label': 'Your name on the board', placeholder: 'Your name',
                                'aria-describedby': 'board-status'});
  submitButton = element('button', {type: 'button', id: 'board-send'}, 'Submit to the board');
  submitStatus = element('p', {id: 'board-status', role: 'status'});
  watchOther = element('button', {type: 'button', id: 'board-watch-other', hidden: ''}, 'Watch that run');
  submitList = element('ol', {id: 'board-top', class: 'board-list'});
  submitForm = element('p');
  submitForm.append(nameInput, ' ', submitButton);
  // Before a link of a penned game goes out, the offer to send it first: anyone with the link
  // could send it as theirs.
  shareOffer = element('div', {id: 'board-share-offer', hidden: ''});
  const sendShare = element('button', {type: 'button', id: 'board-send-share'}, 'Send, then share');
  const shareOnly = element('button', {type: 'button', id: 'board-share-only'}, 'Share only');
  shareOffer.append(element('p', {}, 'Send this run to the board before you share it? Anyone with the link ' +
                                     'could send it first, and it would be theirs.'), sendShare, shareOnly);
  submitPart.append(shareOffer, submitForm, submitStatus, watchOther, submitList);
  notice.appendChild(submitPart);

  // The board panel, named by its heading, which has the focus when it opens.
  panel = element('dialog', {id: 'board-panel', 'aria-labelledby': 'board-title'});
  panelTitle = element('h2', {id: 'board-title', tabindex: '-1'}, 'The board');
  const dailyTitle = element('h2', {}, 'Today\u2019s daily challenge ');
  dailyDate = element('span', {class: 'date'});
  dailyTitle.appendChild(dailyDate);
  dailyList = element('ol', {id: 'board-daily', class: 'board-list'});
  const openTitle = element('h2', {}, 'Open board');
  openList = element('ol', {id: 'board-all', class: 'board-list'});
  const filePart = element('div', {id: 'board-file-part'});
  const fileLabel = element('label', {}, 'Submit a replay file: ');
  fileInput = element('input', {type: 'file', id: 'board-file', accept: '.herd,.replay,text/plain'});
  fileName = element('input', {type: 'text', id: 'board-file-name', maxlength: '20', autocomplete: 'nickname',
                               'aria-label': 'Your name on the board', placeholder: 'Your name',
                               'aria-describedby': 'board-file-status'});
  fileStatus = element('p', {id: 'board-file-status', role: 'status'});
  fileLabel.appendChild(fileInput);
  filePart.append(fileName, ' ', fileLabel, fileStatus);

  // The player's key: to copy into another browser, or into herd-board submit's --player, so
  // that the runs sent from there are this player's; and a key from there, to use here.
  const keyPart = element('div', {id: 'board-key-part'});
  const keyTitle = element('h2', {}, 'Your player key');
  keyShown = element('input', {type: 'text', id: 'board-key', readonly: '', 'aria-label': 'Your player key'});
  const keyCopy = element('button', {type: 'button', id: 'board-key-copy'}, 'Copy');
  keyNew = element('input', {type: 'text', id: 'board-key-new', autocomplete: 'off', spellcheck: 'false',
                             'aria-label': 'A player key from another browser or the window',
                             placeholder: 'Another key', 'aria-describedby': 'board-key-status'});
  const keyUse = element('button', {type: 'button', id: 'board-key-use'}, 'Use this key');
  keyStatus = element('p', {id: 'board-key-status', role: 'status'});
  const keyWhy = element('p', {}, 'The same key on every device and in herd-board submit keeps all your runs one player\u2019s.');
  const keyRow = element('p');
  keyRow.append(keyShown, ' ', keyCopy);
  const keyNewRow = element('p');
  keyNewRow.append(keyNew, ' ', keyUse);
  keyPart.append(keyTitle, keyWhy, keyRow, keyNewRow, keyStatus);

  const closeButton = element('button', {type: 'button', id: 'board-close'}, 'Close');
  panel.append(panelTitle, dailyTitle, dailyList, openTitle, openList, filePart, keyPart, closeButton);
  document.body.appendChild(panel);

  submitButton.addEventListener('click', send);
  nameInput.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') send();
  });
  nameInput.addEventListener('input', () => checkName(nameInput, submitStatus));
  fileName.addEventListener('input', () => checkName(fileName, fileStatus));
  closeButton.addEventListener('click', () => panel.close());
  fileInput.addEventListener('change', () => {
    sendFile(fileInput.files[0]);
    fileInput.value = '';
  });
  watchOther.addEventListener('click', () => {
    if (otherRun !== null) watchRun(otherRun, watchOther);
  });
  keyCopy.addEventListener('click', () => {
    keyShown.select();
    if (navigator.clipboard) navigator.clipboard.writeText(keyShown.value).then(() => {
      keyStatus.textContent = 'Copied.';
    }, () => {});
  });
  keyUse.addEventListener('click', useKey);
  keyNew.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') useKey();
  });

  // Share, for a penned game not yet on the board: the offer first.
  shareButton = document.getElementById('share-replay');
  notice.addEventListener('click', (e) => {
    if (e.target !== shareButton || !shouldOffer()) return;
    e.stopPropagation();
    shareOffer.hidden = false;
    sendShare.focus();
  }, true);
  sendShare.addEventListener('click', () => {
    shareAfterSend = true;
    send();
  });
  shareOnly.addEventListener('click', shareNow);
}

// Whether Share offers to send the notice's game first: a penned game, on a board that
// answers, not yet the player's run there.
function shouldOffer() {
  const game = lastGame();
  return !submitPart.hidden && !!game && penned(game.verdict) && sentReplay !== game.replay && isReachable();
}

function shareNow() {
  shareOffer.hidden = true;
  shareAfterSend = false;
  const game = lastGame();
  sentReplay = game ? game.replay : null;
  shareButton.click();
}

function capitalised(line) {
  return line.charAt(0).toUpperCase() + line.slice(1);
}

// The name in `input` checked as it is typed, with the board's rule: why it would be refused
// in `status`, or nothing. Whether the name is one to send.
function checkName(input, status) {
  const name = input.value;
  const why = name ? nameRefusal(name) : '';
  input.setAttribute('aria-invalid', String(!!why));
  if (why) status.textContent = capitalised(why);
  else if (status.dataset.name) status.textContent = '';
  status.dataset.name = why ? 'yes' : '';
  return name && !why;
}

function useKey() {
  const key = keyNew.value.trim();
  if (!PLAYER_KEY.test(key)) {
    keyStatus.textContent = 'A player key is 16 to 128 of A-Z, a-z, 0-9, \u2018-\u2019 and \u2018_\u2019.';
    return;
  }
  if (key !== playerKey()) {
    store(KEY_PLAYER, key);
    // The runs marked as this player's were the other key's.
    store(KEY_MINE, {});
  }
  keyNew.value = '';
  keyShown.value = key;
  keyStatus.textContent = 'This key is used here from now on.';
  refreshPanel();
}

function penned(verdict) {
  return !!verdict && verdict.kind === 'penned';
}

// One board's rows, each name as text only, the player's own row marked; every row has the
// same cells, so that the times and the buttons stand in columns.
function fillList(list, board, runs, extra) {
  list.textContent = '';
  const mine = mineOn(board);
  const row = (run) => {
    const li = element('li');
    const own = mine !== null && String(run.id) === mine;
    if (own) {
      li.classList.add('mine');
      li.setAttribute('aria-current', 'true');
    }
    const name = String(run.name), seconds = String(run.seconds);
    const watchButton = element('button', {type: 'button', 'data-run': String(run.id),
                                           'aria-label': 'Watch ' + name + ', ' + seconds + ' seconds'}, 'Watch');
    watchButton.addEventListener('click', () => watchRun(run.id, watchButton));
    li.append(element('span', {class: 'rank'}, String(run.rank)), element('span', {class: 'name', title: name}, name),
              element('span', {class: 'you'}, own ? '(you)' : ''), element('span', {class: 'seconds'}, seconds + ' s'),
              watchButton);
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
    watch(bytes);
  } catch (e) {
    button.textContent = 'Not available';
  } finally {
    button.disabled = false;
  }
}

function boardTitle(board) {
  return board === 'open' ? 'the open board' : 'the daily challenge of ' + board.slice(6);
}

// What the page says of a run sent, kept or refused.
function outcomeText(run, outcome) {
  if (outcome.kept) {
    const why = outcome.busy ? 'The board is busy' : 'The board cannot be reached now';
    return why + ': this run is kept and sent later.';
  }
  if (outcome.other !== undefined) {
    return 'This game is on the board already as another player\u2019s run (run ' + outcome.other +
        '): it is not yours to send.';
  }
  if (outcome.hidden !== undefined) {
    return 'This game is run ' + outcome.hidden + ', which was taken off the board: it is not ranked or shown.';
  }
  if (outcome.error) return 'Not on the board: ' + outcome.error;
  return 'Rank ' + outcome.result.rank + ' on ' + boardTitle(run.board) + ': ' + outcome.result.seconds + ' seconds.';
}

// What the notice says of a run sent (or kept, or refused).
function submitted(run, outcome) {
  const game = lastGame();
  if (!game || game.replay !== run.replay) return;
  const after = shareAfterSend;
  shareAfterSend = false;
  submitStatus.textContent = outcomeText(run, outcome);
  submitStatus.dataset.name = '';
  otherRun = outcome.other !== undefined ? outcome.other : null;
  watchOther.hidden = otherRun === null;
  if (outcome.kept) return;
  // Refused for what it is, the run is not sent again from here; refused for its name, it may be.
  submitForm.hidden = !outcome.error;
  if (!outcome.result) return;
  sentReplay = run.replay;
  showBoard(submitList, run.board);
  // Sent as the player asked before sharing: the link now.
  if (after) shareNow();
}

async function send() {
  const game = lastGame();
  if (!game || !penned(game.verdict)) return;
  const name = nameInput.value.trim();
  if (!name) {
    submitStatus.textContent = 'Give a name for the board first.';
    shareAfterSend = false;
    nameInput.focus();
    return;
  }
  if (!checkName(nameInput, submitStatus)) {
    shareAfterSend = false;
    nameInput.focus();
    return;
  }
  store(KEY_NAME, name);
  submitButton.disabled = true;
  shareOffer.hidden = true;
  const run = {board: game.board, name, replay: game.replay};
  try {
    submitted(run, await submit(run));
  } finally {
    submitButton.disabled = false;
  }
}

// Why the board would refuse a request of `bytes` for its size, or '': a run it could never
// take is neither sent nor kept.
function sizeRefusal(bytes) {
  const max = maxBody();
  const size = max % 1024 ? max + ' bytes' : max / 1024 + ' KB';
  return bytes <= max ? '' : 'the run is larger than the board takes (' + size + ').';
}

async function sendFile(file) {
  fileStatus.textContent = '';
  if (!file) return;
  if (sizeRefusal(file.size)) {
    fileStatus.textContent = outcomeText({}, {error: sizeRefusal(file.size)});
    return;
  }
  const name = fileName.value.trim();
  if (!name) {
    fileStatus.textContent = 'Give a name for the board first.';
    fileName.focus();
    return;
  }
  if (!checkName(fileName, fileStatus)) {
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
  fileStatus.textContent = outcomeText(run, await submit(run));
  fileStatus.dataset.name = '';
  refreshPanel();
}

function refreshPanel() {
  const today = todaysBoard();
  const board = today ? today.board : 'daily-' + dateOfDays(utcDays(Date.now()));
  dailyDate.textContent = '(' + board.slice(6) + ')';
  showBoard(dailyList, board);
  showBoard(openList, 'open');
}

// The board panel, opened on its heading (a name box with the focus would bring up a phone's
// keyboard): the board is asked again for the day's board.
export async function openPanel() {
  fileName.value = readStored(KEY_NAME, '') || '';
  fileName.removeAttribute('aria-invalid');
  keyShown.value = playerKey();
  keyStatus.textContent = '';
  if (!panel.open) panel.showModal();
  panelTitle.focus();
  await probe();
  refreshPanel();
}

// ---- The board's parts, built once the module is loaded.

build();
// The board answers no more: the submission goes, unless it has something to say.
onReachable((yes) => {
  if (!yes && !submitStatus.textContent) submitPart.hidden = true;
});
// A game's end notice: the board's part of it, for a game with all five sheep in the pen.
watchEndNotice({
  comes: () => {
    submitStatus.textContent = '';
    submitStatus.dataset.name = '';
    submitList.textContent = '';
    submitForm.hidden = false;
    shareOffer.hidden = true;
    watchOther.hidden = true;
    shareAfterSend = false;
    otherRun = null;
    const game = lastGame();
    submitPart.hidden = !(game && isReachable() && penned(game.verdict));
    if (!submitPart.hidden) {
      nameInput.value = readStored(KEY_NAME, '') || '';
      nameInput.removeAttribute('aria-invalid');
    }
  },
  goes: () => {
    submitPart.hidden = true;
  }
});

// Sends the runs kept offline, if any.
export {flush};
