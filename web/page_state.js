// The page's state, and the only writer of it: body[data-state] ("loading", "playing",
// "replaying", "ended", "failed"), the notice over the field and where the focus is, and the
// last game played. The end notice of a game tells its watchers when it comes and goes.

const body = document.body;
const canvas = document.getElementById('screen');
const notice = document.getElementById('notice');
const noticeText = document.getElementById('notice-text');
const playAgain = document.getElementById('play-again');
const replayActions = document.getElementById('replay-actions');
const shareLink = document.getElementById('share-link');
const watchActions = document.getElementById('watch-actions');
const watchAgain = document.getElementById('watch-again');
const noticePlay = document.getElementById('notice-play');
const replayControls = document.getElementById('replay-controls');

// The most of a message a notice shows: a message may quote a word of a hostile replay, and all
// of it would stall the page and be read out whole by a screen reader.
const MAX_MESSAGE_CHARS = 200;

// The last game played, as the game gave it: {replay, verdict, date, board}, its verdict every
// field of it ({kind, seconds, message, ...}: runs/verdict.h), its date the daily challenge's
// (null for a game of the open board), its board the one it is sent to. Null from a game's
// launch until it is recorded.
let last = null;
// Whether the end notice of a game stands over the field, and who is told when it comes and goes.
let endStands = false;
const endWatchers = [];

export function setState(state) {
  body.setAttribute('data-state', state);
}

export function state() {
  return body.getAttribute('data-state');
}

export function playing() {
  return state() === 'playing';
}

export function focusField() {
  canvas.focus({preventScroll: true});
}

// The field takes the focus while a game plays, where the keyboard plays.
export function focusGame() {
  if (playing()) focusField();
}

// A message cut to MAX_MESSAGE_CHARS, with "…" where it was cut (never inside a character).
export function shortened(message) {
  if (message.length <= MAX_MESSAGE_CHARS) return message;
  return message.slice(0, MAX_MESSAGE_CHARS).replace(/[\uD800-\uDBFF]$/, '') + '\u2026';
}

export function lastGame() {
  return last;
}

// A game launches: none is recorded yet.
export function gameLaunched() {
  last = null;
}

// A game played was recorded: its replay and verdict, and the day of the daily challenge it
// played (null for any other game).
export function gameRecorded(replay, verdict, date) {
  last = {replay, verdict, date: date || null, board: date ? 'daily-' + date : 'open'};
}

// Tells `watcher.comes()` when a game's end notice is shown, after its text, and
// `watcher.goes()` when it is hidden or says something else.
export function watchEndNotice(watcher) {
  endWatchers.push(watcher);
}

function endNoticeGoes() {
  if (!endStands) return;
  endStands = false;
  endWatchers.forEach((w) => w.goes());
}

export function hideNotice() {
  endNoticeGoes();
  notice.hidden = true;
}

// The parts of the notice that follow a game or a replay, put away.
export function hideOwnParts() {
  replayActions.hidden = true;
  watchActions.hidden = true;
  shareLink.hidden = true;
}

// The notice of a page that cannot run.
export function say(text) {
  endNoticeGoes();
  noticeText.textContent = text;
  playAgain.hidden = true;
  notice.hidden = false;
}

// The end notice of a game, with "Play again" focused; its watchers then add their parts.
export function sayEnded(text) {
  endNoticeGoes();
  noticeText.textContent = text;
  playAgain.hidden = false;
  notice.hidden = false;
  playAgain.focus();
  endStands = true;
  endWatchers.forEach((w) => w.comes());
}

// The controls of a replay watched: shown while one is watched, put away for a game.
export function showReplayControls(shown) {
  replayControls.hidden = !shown;
}

// A game played has ended: its notice offers the game's replay, when there is one.
export function offerReplay(recorded) {
  replayActions.hidden = !recorded;
  shareLink.hidden = true;
}

// The notice of a replay's end, or of one refused: "Watch again" when offered, and "Play".
export function sayOfReplay(text, offerWatchAgain) {
  endNoticeGoes();
  hideOwnParts();
  noticeText.textContent = text;
  playAgain.hidden = true;
  watchAgain.hidden = !offerWatchAgain;
  watchActions.hidden = false;
  notice.hidden = false;
  (offerWatchAgain ? watchAgain : noticePlay).focus();
}

// Whether the end notice of a game stands over the field.
export function endNotice() {
  return state() === 'ended' && !notice.hidden;
}

// The end notice's buttons that are shown, in their order.
function noticeButtons() {
  return Array.prototype.filter.call(notice.querySelectorAll('button'), (b) => b.offsetParent !== null);
}

// Space and z on the end notice do what its focused button does, "Play again" at first; the
// pad and the gamepad's D-pad move the focus between its buttons.
export function onNotice(key) {
  const buttons = noticeButtons();
  if (!buttons.length) return;
  const at = buttons.indexOf(document.activeElement);
  if (key === 'Space' || key === 'z') {
    (at >= 0 ? buttons[at] : buttons[0]).click();
  } else if (/^[IJKL]$/.test(key)) {
    const step = key === 'I' || key === 'J' ? -1 : 1;
    buttons[at < 0 ? 0 : (at + step + buttons.length) % buttons.length].focus();
  }
}
