// A page for the web platform's C++ under Node: the names a test queues are the keys the page
// sends, its waits are timers, and what the platform tells the page is kept for the test.
mergeInto(LibraryManager.library, {
  $FAKE_PAGE: {names: [], paused: [], presents: 0, texts: []},

  fake_page_send__deps: ['$FAKE_PAGE'],
  fake_page_send: function(name) {
    FAKE_PAGE.names.push(UTF8ToString(name));
  },
  fake_page_paused_count__deps: ['$FAKE_PAGE'],
  fake_page_paused_count: function() {
    return FAKE_PAGE.paused.length;
  },
  fake_page_paused_at__deps: ['$FAKE_PAGE'],
  fake_page_paused_at: function(i) {
    return FAKE_PAGE.paused[i];
  },
  fake_page_texts__deps: ['$FAKE_PAGE'],
  fake_page_texts: function() {
    return FAKE_PAGE.texts.length;
  },
  // The last text told: its lines (`seconds` 0) or its report's time (1), into `buffer`.
  fake_page_last_text__deps: ['$FAKE_PAGE'],
  fake_page_last_text: function(seconds, buffer, size) {
    var last = FAKE_PAGE.texts[FAKE_PAGE.texts.length - 1] || {lines: '', seconds: ''};
    stringToUTF8(seconds ? last.seconds : last.lines, buffer, size);
  },
  fake_page_presents__deps: ['$FAKE_PAGE'],
  fake_page_presents: function() {
    return FAKE_PAGE.presents;
  },

  herd_web_start: function(palette) {},
  herd_web_launch_micros_of_day: function() {
    return 43200e6;
  },
  herd_web_present__deps: ['$FAKE_PAGE'],
  herd_web_present: function(pixels, rects, count) {
    FAKE_PAGE.presents++;
  },
  herd_web_text__deps: ['$FAKE_PAGE'],
  herd_web_text: function(lines, seconds) {
    FAKE_PAGE.texts.push({lines: UTF8ToString(lines), seconds: UTF8ToString(seconds)});
  },
  herd_web_take_key__deps: ['$FAKE_PAGE'],
  herd_web_take_key: function(buffer, size) {
    if (!FAKE_PAGE.names.length) return 0;
    var name = FAKE_PAGE.names.shift();
    stringToUTF8(name, buffer, size);
    return name.length;
  },
  // A wait without end (paused) ends at once: the test has queued what resumes it.
  herd_web_wait: function(millis) {
    return Asyncify.handleSleep(function(wakeUp) {
      setTimeout(wakeUp, Math.max(0, millis));
    });
  },
  herd_web_paused__deps: ['$FAKE_PAGE'],
  herd_web_paused: function(paused) {
    FAKE_PAGE.paused.push(paused);
  },
  herd_web_ended: function(how, message) {},
  herd_web_wait_for_restart: function() {},
  herd_web_leaving: function() {
    return 0;
  }
});
