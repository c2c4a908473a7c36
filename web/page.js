// The page around the game: loading it, scaling the field, the touch keys, full screen, and
// what the page says when a game ends or cannot run.
(function () {
  'use strict';

  var body = document.body;
  var canvas = document.getElementById('screen');
  var field = document.getElementById('field');
  var notice = document.getElementById('notice');
  var noticeText = document.getElementById('notice-text');
  var playAgain = document.getElementById('play-again');
  var game = null;

  function setState(state) {
    body.setAttribute('data-state', state);
  }

  function say(text, offerPlayAgain) {
    noticeText.textContent = text;
    playAgain.hidden = !offerPlayAgain;
    notice.hidden = false;
    if (offerPlayAgain) playAgain.focus();
  }

  function cannotRun(why) {
    setState('failed');
    say('herd cannot run on this page: ' + why, false);
  }

  // The largest whole factor that fits, so that every pixel stays a square of pixels.
  function scale() {
    var ratio = window.devicePixelRatio || 1;
    var w = field.clientWidth * ratio, h = field.clientHeight * ratio;
    var factor = Math.max(1, Math.floor(Math.min(w / 640, h / 480)));
    canvas.style.width = (640 * factor / ratio) + 'px';
    canvas.style.height = (480 * factor / ratio) + 'px';
  }

  function focusGame() {
    if (body.getAttribute('data-state') === 'playing') canvas.focus({preventScroll: true});
  }

  var endings = {
    0: 'The game has ended (Esc).',
    1: 'The game has ended.',
    2: 'The game has ended: all five sheep are in the pen.',
    5: 'The game stopped: '
  };

  function ended(how, message) {
    setState('ended');
    say(how === 5 ? endings[5] + message : (endings[how] || 'The game has ended.'), true);
    if (window.herdReplay) window.herdReplay.gameEnded();
  }

  function start() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      cannotRun('this browser has no WebAssembly.');
      return;
    }
    var script = document.createElement('script');
    script.src = 'herd.js';
    script.onerror = function () {
      cannotRun('the game could not be loaded (herd.js).');
    };
    script.onload = function () {
      if (typeof createHerd !== 'function') {
        cannotRun('the game could not be loaded (herd.js).');
        return;
      }
      var options = {
        canvas: canvas,
        onHerdFirstFrame: function () {
          if (!performance.getEntriesByName('herd-first-frame').length) performance.mark('herd-first-frame');
          notice.hidden = true;
          setState('playing');
          focusGame();
        },
        onHerdEnded: ended,
        onAbort: function (what) {
          cannotRun('the game stopped unexpectedly (' + what + ').');
        },
        print: function (text) {
          console.log(text);
        },
        printErr: function (text) {
          console.warn(text);
        }
      };
      // Replays (replay.js) choose each game and hear how it went.
      if (window.herdReplay) window.herdReplay.extend(options);
      createHerd(options).then(function (module) {
        game = module;
        if (window.herdReplay) window.herdReplay.attach(module);
      }, function (error) {
        cannotRun('the game could not be started (' + error + ').');
      });
    };
    document.body.appendChild(script);
  }

  playAgain.addEventListener('click', function () {
    if (!game) return;
    notice.hidden = true;
    setState('loading');
    game.herdPlayAgain();
  });

  // Touch keys act on the press, without taking the focus from the field.
  Array.prototype.forEach.call(document.querySelectorAll('#touch button'), function (button) {
    button.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      if (game) game.herdKey(button.getAttribute('data-key'));
      focusGame();
    });
    button.addEventListener('click', function (e) {
      e.preventDefault();
    });
  });

  document.getElementById('full-screen').addEventListener('click', function () {
    var root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(function () {});
    }
    focusGame();
  });

  window.addEventListener('resize', scale);
  document.addEventListener('fullscreenchange', scale);
  field.addEventListener('pointerdown', focusGame);
  scale();
  canvas.focus({preventScroll: true});
  start();

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(function () {});
  }
})();
