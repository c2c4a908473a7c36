// The page around the game: loading it, fitting the field to the screen, the touch controls
// and gamepads, the pause notice, full screen, and what the page says when a game ends or
// cannot run.
(function () {
  'use strict';

  var body = document.body;
  var canvas = document.getElementById('screen');
  var field = document.getElementById('field');
  var notice = document.getElementById('notice');
  var noticeText = document.getElementById('notice-text');
  var playAgain = document.getElementById('play-again');
  var pausedNotice = document.getElementById('paused');
  var spoken = document.getElementById('spoken');
  var fullScreen = document.getElementById('full-screen');
  var pauseButton = document.getElementById('pause');
  var report = document.getElementById('report');
  var frame = document.getElementById('frame');
  var display = new herdFieldSize.Display(canvas, frame, field);
  var game = null;
  // The time the last report gave, as its text says it.
  var reportedTime = null;
  // Whether "~" went to this game: its report may then not be for five sheep penned.
  var tildeSent = false;

  // ---- The page's state and what it says ----

  function setState(state) {
    body.setAttribute('data-state', state);
  }

  function playing() {
    return body.getAttribute('data-state') === 'playing';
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

  function focusGame() {
    if (playing()) canvas.focus({preventScroll: true});
  }

  // The screen's text (the report), also for a screen reader, line by line.
  function showText(lines) {
    spoken.textContent = '';
    reportedTime = null;
    lines.split('\n').forEach(function (line) {
      if (!line) return;
      var p = document.createElement('p');
      p.textContent = line;
      spoken.appendChild(p);
      var took = /You took\s*(\S+)\s*seconds/.exec(line);
      if (took) reportedTime = took[1];
    });
    showReport();
  }

  // The report's time as the page's own text, large enough to read at once on a phone: in the
  // free band under the field, or over the field's lower part. The canvas keeps its own.
  function showReport() {
    report.hidden = reportedTime === null || !playing();
    if (report.hidden) return;
    var how = tildeSent ? 'The game has ended: ' : 'All five sheep are in the pen: ';
    var go = body.classList.contains('touch') ? 'Tap z (or press z) to go on.' : 'Press z to go on.';
    report.textContent = how + reportedTime + ' seconds. ' + go;
    fitBand();
  }

  function ended(how, message) {
    setState('ended');
    showPaused(false);
    report.hidden = true;
    var time = reportedTime === null ? '' : ': ' + reportedTime + ' seconds.';
    var words = {
      0: 'The game has ended (Esc).',
      1: 'The game has ended' + (time || '.'),
      2: time ? 'All five sheep are in the pen' + time : 'The game has ended: all five sheep are in the pen.',
      5: 'The game stopped: ' + message
    };
    say(words[how] || 'The game has ended.', true);
    if (window.herdReplay) window.herdReplay.gameEnded();
    keepLaterWhenIdle();
  }

  // Once the first game has ended and the page is idle, the worker keeps what only replays need,
  // so that replays play offline from then on; it was left out of the first visit's downloads.
  var keepingLater = false;
  function keepLaterWhenIdle() {
    if (keepingLater || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
    keepingLater = true;
    var idle = window.requestIdleCallback || function (then) {
      setTimeout(then, 1000);
    };
    idle(function () {
      navigator.serviceWorker.ready.then(function (registration) {
        if (registration.active) registration.active.postMessage('keep-later');
      }).catch(function () {});
    }, {timeout: 5000});
  }

  function showPaused(paused) {
    pausedNotice.hidden = !paused;
    body.classList.toggle('paused', paused);
    pauseButton.setAttribute('aria-pressed', String(paused));
  }

  function startAgain() {
    if (!game || body.getAttribute('data-state') !== 'ended') return;
    notice.hidden = true;
    spoken.textContent = '';
    reportedTime = null;
    tildeSent = false;
    setState('loading');
    if (window.herdReplay) window.herdReplay.playAgain();
    else game.herdPlayAgain();
  }

  // ---- The game ----

  // Loads one of the game's two modules: the game played (herd.js), or the player of replays
  // (herd-watch.js, which replay.js loads when a replay is to be watched). `options` gets what
  // every module is given and becomes the module; the promise gives it, or an Error saying why
  // not.
  function loadModule(src, factory, options) {
    return new Promise(function (resolve, reject) {
      if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
        reject(new Error('this browser has no WebAssembly.'));
        return;
      }
      var notLoaded = function () {
        reject(new Error('the game could not be loaded (' + src + ').'));
      };
      var script = document.createElement('script');
      script.src = src;
      script.onerror = notLoaded;
      script.onload = function () {
        if (typeof window[factory] !== 'function') {
          notLoaded();
          return;
        }
        options.canvas = canvas;
        options.onHerdDrawn = function (x, y, w, h) {
          display.copy(x, y, w, h);
        };
        options.onHerdPresented = function () {
          display.flush();
        };
        options.onHerdText = showText;
        options.onAbort = function (what) {
          cannotRun('the game stopped unexpectedly (' + what + ').');
        };
        options.print = function (text) {
          console.log(text);
        };
        options.printErr = function (text) {
          console.warn(text);
        };
        window[factory](options).then(resolve, function (error) {
          reject(new Error('the game could not be started (' + error + ').'));
        });
      };
      document.body.appendChild(script);
    });
  }

  function start() {
    var options = {
      onHerdFirstFrame: function () {
        if (!performance.getEntriesByName('herd-first-frame').length) performance.mark('herd-first-frame');
        notice.hidden = true;
        setState('playing');
        focusGame();
      },
      onHerdPaused: showPaused,
      onHerdEnded: ended
    };
    // Replays (replay.js) choose each game and hear how it went.
    if (window.herdReplay) window.herdReplay.extend(options);
    loadModule('herd.js', 'createHerd', options).then(function (module) {
      game = module;
    }, function (error) {
      cannotRun(error.message);
    });
  }

  // Without a worker, a host that sends no cache headers lets the browser show its own copy of
  // the page for days. When the page came from that copy, ask the host: the answer refreshes the
  // copy, and a newer build is shown at once if the player has not begun.
  function checkBuild() {
    var entry = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
    var mark = document.querySelector('meta[name="herd-build"]');
    if (!entry || entry.transferSize !== 0 || !mark || !window.fetch) return;
    if (navigator.serviceWorker && navigator.serviceWorker.controller) return;
    var begun = false;
    var begin = function () {
      begun = true;
    };
    window.addEventListener('keydown', begin, true);
    window.addEventListener('pointerdown', begin, true);
    fetch(location.href.split('#')[0], {cache: 'no-cache'}).then(function (response) {
      return response.ok ? response.text() : '';
    }).then(function (text) {
      var found = /<meta name="herd-build" content="([^"]*)"/.exec(text);
      if (found && found[1] !== mark.content && !begun) location.reload();
    }).catch(function () {});
  }

  function send(key) {
    if (key === '~' && playing()) tildeSent = true;
    if (game) game.herdKey(key);
  }

  // ---- The field's size, and the controls beside it ----

  function useTouch() {
    if (body.classList.contains('touch')) return;
    body.classList.add('touch');
    display.update();
  }

  if (window.matchMedia && window.matchMedia('(any-pointer: coarse)').matches) body.classList.add('touch');
  window.addEventListener('touchstart', useTouch, {passive: true, once: true});
  // A gamepad connected puts the touch controls away; the next touch brings them back.
  window.addEventListener('touchstart', function () {
    if (body.classList.contains('gamepad')) {
      body.classList.remove('gamepad');
      display.update();
    }
  }, {passive: true});
  window.addEventListener('keydown', function (e) {
    if (e.key === '~' && playing()) tildeSent = true;
  }, true);

  // The end notice's buttons that are shown, in their order.
  function noticeButtons() {
    return Array.prototype.filter.call(notice.querySelectorAll('button'), function (b) {
      return b.offsetParent !== null;
    });
  }

  // Space and z on the end notice do what its focused button does, "Play again" at first; the
  // pad and the gamepad's D-pad move the focus between its buttons.
  function onNotice(key) {
    var buttons = noticeButtons();
    if (!buttons.length) return;
    var at = buttons.indexOf(document.activeElement);
    if (key === 'Space' || key === 'z') {
      (at >= 0 ? buttons[at] : buttons[0]).click();
    } else if (/^[IJKL]$/.test(key)) {
      var step = key === 'I' || key === 'J' ? -1 : 1;
      buttons[at < 0 ? 0 : (at + step + buttons.length) % buttons.length].focus();
    }
  }

  function endNotice() {
    return body.getAttribute('data-state') === 'ended' && !notice.hidden;
  }

  // How long "~" is held before it ends the game: a stray tap never does.
  var HOLD_MILLIS = 600;

  // A press acts at once; the click that follows it is the same press. A click with no press
  // before it comes from the keyboard or assistive technology, and acts as well. While paused,
  // a press on any control goes on instead.
  Array.prototype.forEach.call(document.querySelectorAll('.controls button'), function (button) {
    var key = button.getAttribute('data-key');
    var hold = button.classList.contains('hold');
    var pressedAt = -Infinity;
    var holding = 0;
    function act() {
      if (endNotice()) onNotice(key);
      else if (body.classList.contains('paused')) send('Resume');
      else send(key);
      button.classList.add('pressed');
      setTimeout(function () {
        button.classList.remove('pressed');
      }, 120);
      if (navigator.vibrate && navigator.userActivation && navigator.userActivation.hasBeenActive) navigator.vibrate(15);
    }
    function letGo() {
      clearTimeout(holding);
      holding = 0;
      button.classList.remove('holding');
    }
    button.addEventListener('pointerdown', function (e) {
      // Keeps the focus on the field, where the keyboard plays.
      e.preventDefault();
      if (e.pointerType === 'touch') useTouch();
      pressedAt = e.timeStamp;
      if (hold && playing() && !body.classList.contains('paused')) {
        letGo();
        button.classList.add('holding');
        holding = setTimeout(function () {
          letGo();
          act();
        }, HOLD_MILLIS);
      } else {
        act();
      }
      focusGame();
    });
    if (hold) {
      ['pointerup', 'pointercancel', 'pointerleave'].forEach(function (type) {
        button.addEventListener(type, letGo);
      });
    }
    button.addEventListener('click', function (e) {
      e.preventDefault();
      if (e.timeStamp - pressedAt < 1000) return;
      act();
    });
  });

  // Upright, the band between the field and the controls says that sideways is larger, unless
  // the report stands there. The band is what the field leaves of its space.
  function fitBand() {
    var band = field.clientHeight - frame.offsetHeight - 8;
    body.classList.toggle('band', band >= 24);
  }

  // No context menu or text selection on the field and the controls.
  Array.prototype.forEach.call(document.querySelectorAll('#field, .controls'), function (area) {
    area.addEventListener('contextmenu', function (e) {
      e.preventDefault();
    });
  });

  // ---- Pause, gamepads, full screen ----

  // A tap or a click on the paused field goes on.
  field.addEventListener('click', function () {
    if (body.classList.contains('paused')) send('Resume');
    focusGame();
  });

  var padKeys = {up: 'I', down: 'K', left: 'J', right: 'L', east: 'z', back: '~', start: 'Pause'};
  herdGamepads.watch(function (control) {
    if (endNotice() && /^(south|up|down|left|right)$/.test(control)) {
      onNotice(control === 'south' ? 'Space' : padKeys[control]);
    } else if (control === 'south') {
      if (body.getAttribute('data-state') === 'ended') startAgain();
      else send('Space');
    } else if (padKeys[control]) {
      send(padKeys[control]);
    }
  }, function (held, value) {
    // The game's own rule for the stick; before the game is loaded, nothing is held.
    return game ? game._herd_stick_side(held, value) : 0;
  }, function () {
    body.classList.add('gamepad');
    display.update();
  });

  if (document.fullscreenEnabled && document.documentElement.requestFullscreen) {
    fullScreen.hidden = false;
    fullScreen.addEventListener('click', function () {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(function () {});
      focusGame();
    });
  }

  playAgain.addEventListener('click', startAgain);

  function fit() {
    display.update();
    fitBand();
  }
  if (window.ResizeObserver) new ResizeObserver(fit).observe(field);
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  field.addEventListener('pointerdown', focusGame);
  fit();
  canvas.focus({preventScroll: true});
  // The game starts once every script of the page has run, replay.js among them, which must
  // see the module's options before the game's first question: herd.js is preloaded and could
  // otherwise be ready first.
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).catch(function () {});
    // While this page is open, the worker of a newer build keeps the files of this one (sw.js).
    var build = document.querySelector('meta[name="herd-build"]');
    if (build && navigator.locks) {
      navigator.locks.request('herd-' + build.content, {mode: 'shared'}, function () {
        return new Promise(function () {});
      }).catch(function () {});
    }
  }
  checkBuild();

  window.herdPage = {loadModule: loadModule};
})();
