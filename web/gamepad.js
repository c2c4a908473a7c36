// Gamepads in the standard mapping. Each push of a control is one press, as a key is; a held
// control does not repeat. The pads are polled only while one is connected.
var herdGamepads = (function () {
  'use strict';

  // Buttons of the standard mapping, by index.
  var BUTTONS = {0: 'south', 1: 'east', 8: 'back', 9: 'start', 12: 'up', 13: 'down', 14: 'left', 15: 'right'};
  // How far the left stick must go to count as a push.
  var STICK = 0.5;
  // Often enough to see a quick tap.
  var POLL_MILLIS = 10;

  function controlsOf(pad) {
    var on = {};
    for (var i in BUTTONS) {
      var b = pad.buttons[i];
      if (b && (b.pressed || b.value > 0.5)) on[BUTTONS[i]] = true;
    }
    var x = pad.axes[0] || 0, y = pad.axes[1] || 0;
    if (x < -STICK) on.left = true;
    if (x > STICK) on.right = true;
    if (y < -STICK) on.up = true;
    if (y > STICK) on.down = true;
    return on;
  }

  function connectedPads() {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    return Array.prototype.filter.call(pads || [], function (pad) {
      return pad && pad.connected;
    });
  }

  // Calls onPress(control) at each push: "up", "down", "left", "right" (the D-pad or the left
  // stick), "south", "east", "back" or "start".
  function watch(onPress) {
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
        var before = held[pad.index] || {}, now = controlsOf(pad);
        for (var control in now)
          if (!before[control]) onPress(control);
        next[pad.index] = now;
      });
      held = next;
    }

    function begin() {
      if (!timer) timer = setInterval(poll, POLL_MILLIS);
      poll();
    }

    window.addEventListener('gamepadconnected', begin);
    window.addEventListener('gamepaddisconnected', poll);
    if (connectedPads().length) begin();
  }

  return {watch: watch};
})();
