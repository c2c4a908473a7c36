// What the page keeps of the games played: the last one's replay, saved as a file or shared as
// a link, and the player's best time on this device with its replay. A verdict is the game's
// own, from the module: {kind, seconds, message}. The last game is the page's (page_state.js, from the page's script).
import {lastGame} from './page.js';

const BEST_KEY = 'herd-best';
// The longest link's fragment the page reads: a longer link would be refused.
export const MAX_FRAGMENT_CHARS = 64 * 1024;

const best = document.getElementById('best');
const bestText = document.getElementById('best-text');
const shareLink = document.getElementById('share-link');

export function bytesOf(text) {
  return new TextEncoder().encode(text);
}

export function readBest() {
  try {
    const kept = JSON.parse(localStorage.getItem(BEST_KEY));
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
  if (verdict.kind !== 'penned' || !verdict.seconds) return;
  const kept = readBest();
  if (kept && parseFloat(kept.seconds) <= parseFloat(verdict.seconds)) return;
  try {
    localStorage.setItem(BEST_KEY, JSON.stringify({seconds: verdict.seconds, replay: replay}));
  } catch (e) {
    // No room or no storage: the best stays as it was.
  }
}

// A game played has been recorded: it may be the best.
export function recorded(replay, verdict) {
  keepIfBest(replay, verdict);
}

export function showBest() {
  const kept = readBest();
  best.hidden = !kept;
  if (kept) bestText.textContent = 'Your best: ' + kept.seconds + ' seconds';
}

function fileName(verdict) {
  if (verdict.seconds) return 'herd-' + verdict.seconds + '.herd';
  return 'herd-' + (verdict.kind || 'game') + '.herd';
}

export function save() {
  const played = lastGame();
  if (!played) return;
  const url = URL.createObjectURL(new Blob([played.replay], {type: 'text/plain'}));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName(played.verdict);
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function base64url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 4096) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The replay in a link: its comments left out (a reader never trusts them), packed with
// deflate, in base64url.
function linkFor(replay) {
  const lines = replay.split('\n').filter((line) => line !== '' && line.charAt(0) !== '#');
  const packed = new Blob([bytesOf(lines.join('\n') + '\n')]).stream()
    .pipeThrough(new CompressionStream('deflate-raw'));
  return new Response(packed).arrayBuffer().then((buffer) =>
    location.origin + location.pathname + location.search + '#r=' + base64url(new Uint8Array(buffer)));
}

export function share() {
  const played = lastGame();
  if (!played) return;
  linkFor(played.replay).then((link) => {
    shareLink.hidden = false;
    // A link this page would refuse is no use to anyone: a game of many hours is saved instead.
    if (link.length - link.indexOf('#r=') - 3 > MAX_FRAGMENT_CHARS) {
      shareLink.value = 'This game is too long for a link: save its replay instead.';
      return;
    }
    shareLink.value = link;
    shareLink.select();
    const copy = () => {
      if (navigator.clipboard) return navigator.clipboard.writeText(link);
    };
    if (!navigator.share) return copy();
    return navigator.share({title: 'herd', text: 'A game of herd', url: link}).catch((e) => {
      // The player closed the share sheet: nothing to do. Without one that works, the clipboard.
      if (!e || e.name !== 'AbortError') return copy();
    });
  }).catch(() => {
    // Shared by hand, then: the link stays in its field.
  });
}

document.getElementById('save-replay').addEventListener('click', save);
document.getElementById('share-replay').addEventListener('click', share);
