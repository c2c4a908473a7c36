// Gamepads in the standard mapping. Each push of a control is one press, as a key is; a held
// control does not repeat. The pads are polled only while one is connected. The left stick is
// read by the game's own rule, the window's too, which the page hands each axis's raw value.

// Buttons of the standard mapping, by index.
const BUTTONS = {0: 'south', 1: 'east', 8: 'back', 9: 'start', 12: 'up', 13: 'down', 14: 'left', 15: 'right'};
// Often enough to see a quick tap.
const POLL_MILLIS = 10;

// The control a button of the standard mapping stands for, or undefined: the one place the
// button table is read.
function controlOfButton(index) {
  return BUTTONS[index];
}

// The controls held on a pad; `before` is what they were at the last look, with the side
// each axis of the stick was held to (`x` and `y`: -1, 0 or +1).
function controlsOf(pad, before, stickSide) {
  var on = {};
  for (var i = 0; i < pad.buttons.length; i++) {
    var control = controlOfButton(i), b = pad.buttons[i];
    if (control && b && (b.pressed || b.value > 0.5)) on[control] = true;
  }
  on.x = stickSide(before.x || 0, Number(pad.axes[0]) || 0);
  on.y = stickSide(before.y || 0, Number(pad.axes[1]) || 0);
  if (on.x < 0) on.left = true;
  if (on.x > 0) on.right = true;
  if (on.y < 0) on.up = true;
  if (on.y > 0) on.down = true;
  return on;
}

function connectedPads() {
  var pads = navigator.getGamepads ? navigator.getGamepads() : [];
  return Array.prototype.filter.call(pads || [], function (pad) {
    return pad && pad.connected;
  });
}

// Calls onPress(control) at each push: "up", "down", "left", "right" (the D-pad or the left
// stick), "south", "east", "back" or "start"; onConnected() when a pad comes. stickSide(held,
// value) is the stick's rule: the side an axis is held to once it reads value.
export function watch(onPress, stickSide, onConnected) {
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
      var before = held[pad.index] || {}, now = controlsOf(pad, before, stickSide);
      for (var control in now)
        if (now[control] === true && !before[control]) onPress(control);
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
