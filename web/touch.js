// The touch controls: the pad, Space, z, "~" (held) and Pause. A press acts at once; the click
// that follows it is the same press. A click with no press before it comes from the keyboard or
// assistive technology, and acts as well. While paused, a press on any control goes on instead;
// on the end notice the controls move its focus and press its buttons.
import {endNotice, focusGame, onNotice, playing} from './page_state.js';

const body = document.body;
// How long "~" is held before it ends the game: a stray tap never does.
const HOLD_MILLIS = 600;

// Sets the controls up: `send(key)` gives a key to the game, `display` is the field's.
export function setUpTouch(send, display) {
  function useTouch() {
    if (body.classList.contains('touch')) return;
    body.classList.add('touch');
    display.update();
  }

  if (window.matchMedia && window.matchMedia('(any-pointer: coarse)').matches) body.classList.add('touch');
  window.addEventListener('touchstart', useTouch, {passive: true, once: true});
  // A gamepad connected puts the touch controls away; the next touch brings them back.
  window.addEventListener('touchstart', () => {
    if (body.classList.contains('gamepad')) {
      body.classList.remove('gamepad');
      display.update();
    }
  }, {passive: true});

  document.querySelectorAll('.controls button').forEach((button) => {
    const key = button.getAttribute('data-key');
    const hold = button.classList.contains('hold');
    let pressedAt = -Infinity;
    let holding = 0;
    function act() {
      if (endNotice()) onNotice(key);
      else if (body.classList.contains('paused')) send('Resume');
      else send(key);
      button.classList.add('pressed');
      setTimeout(() => button.classList.remove('pressed'), 120);
      if (navigator.vibrate && navigator.userActivation && navigator.userActivation.hasBeenActive) navigator.vibrate(15);
    }
    function letGo() {
      clearTimeout(holding);
      holding = 0;
      button.classList.remove('holding');
    }
    button.addEventListener('pointerdown', (e) => {
      // Keeps the focus on the field, where the keyboard plays.
      e.preventDefault();
      if (e.pointerType === 'touch') useTouch();
      pressedAt = e.timeStamp;
      if (hold && playing() && !body.classList.contains('paused')) {
        letGo();
        button.classList.add('holding');
        holding = setTimeout(() => {
          letGo();
          act();
        }, HOLD_MILLIS);
      } else {
        act();
      }
      focusGame();
    });
    if (hold) {
      ['pointerup', 'pointercancel', 'pointerleave'].forEach((type) => button.addEventListener(type, letGo));
    }
    button.addEventListener('click', (e) => {
      e.preventDefault();
      if (e.timeStamp - pressedAt < 1000) return;
      act();
    });
  });

  // No context menu or text selection on the field and the controls.
  document.querySelectorAll('#field, .controls').forEach((area) => {
    area.addEventListener('contextmenu', (e) => e.preventDefault());
  });
}
