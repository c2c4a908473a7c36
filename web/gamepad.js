// Gamepads in the standard mapping. Each push of a control is one press, as a key is; a held
// control does not repeat. The pads are polled only while one is connected. The buttons and
// the left stick are read by the game's own table and rule, the window's too, which the page
// hands each button's index and each axis's raw value.

// Often enough to see a quick tap.
const POLL_MILLIS = 10;

// The controls held on a pad, by the names they send (`keys`), with the side each axis of
// the stick is held to (`x` and `y`: -1, 0 or +1); `before` is what they were at the last
// look. `rules` are the game's own: buttonKey(index) for a button of the standard mapping,
// stickKey(vertical, side) and stickSide(held, value).
function controlsOf(pad, before, rules) {
  var on = {keys: {}};
  for (var i = 0; i < pad.buttons.length; i++) {
    var b = pad.buttons[i];
    if (!b || !(b.pressed || b.value > 0.5)) continue;
    var key = rules.buttonKey(i);
    if (key) on.keys[key] = true;
  }
  on.x = rules.stickSide(before.x || 0, Number(pad.axes[0]) || 0);
  on.y = rules.stickSide(before.y || 0, Number(pad.axes[1]) || 0);
  if (on.x) on.keys[rules.stickKey(false, on.x)] = true;
  if (on.y) on.keys[rules.stickKey(true, on.y)] = true;
  return on;
}

function connectedPads() {
  var pads = navigator.getGamepads ? navigator.getGamepads() : [];
  return Array.prototype.filter.call(pads || [], function (pad) {
    return pad && pad.connected;
  });
}

// Calls onPress(name) at each push with the name the game's table gives the control ("I",
// "Space", "Pause"; the D-pad and the left stick steer alike); onConnected() when a pad
// comes. `rules` are the game's (see controlsOf).
export function watch(onPress, rules, onConnected) {
  var held = {};
  var timer = 0;

  function poll() {
    var pads = connectedPads();
    if (!pads.length) {
      clearInterval(timer);
      timer = 0;
      held = {};
      return;
    }
    var next = {};
    pads.forEach(function (pad) {
      var before = held[pad.index] || {keys: {}}, now = controlsOf(pad, before, rules);
      for (var key in now.keys)
        if (!before.keys[key]) onPress(key);
      next[pad.index] = now;
    });
    held = next;
  }

  function begin() {
    if (onConnected) onConnected();
    if (!timer) timer = setInterval(poll, POLL_MILLIS);
    poll();
  }

  window.addEventListener('gamepadconnected', begin);
  window.addEventListener('gamepaddisconnected', poll);
  if (connectedPads().length) begin();
}
