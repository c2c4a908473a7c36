// The page's state, and the only writer of it: body[data-state] ("loading", "playing",
// "replaying", "ended", "failed"), the notice over the field and where the focus is.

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

export function hideNotice() {
  notice.hidden = true;
}

// The parts of the notice that follow a game or a replay, put away.
export function hideOwnParts() {
  replayActions.hidden = true;
  watchActions.hidden = true;
  shareLink.hidden = true;
}

// The notice of a game's end, or of a page that cannot run: with "Play again" or without.
export function say(text, offerPlayAgain) {
  noticeText.textContent = text;
  playAgain.hidden = !offerPlayAgain;
  notice.hidden = false;
  if (offerPlayAgain) playAgain.focus();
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
