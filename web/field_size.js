// The field's size on the page: as large as fits its space, keeping 4 : 3, with its pixels as
// sharp and as even as the screen allows.

const WIDTH = 640, HEIGHT = 480;
// Room kept around the field for its focus ring, in CSS px on each side.
var RING = 4;
// The largest backing store of the smoothed view, as a whole factor of the field.
var MOST_UPSCALE = 4;

// How to show the field in a space of width x height CSS px at a device pixel ratio:
//   scale    CSS px for each pixel of the field;
//   smooth   whether the browser smooths the last step (else nearest neighbour);
//   upscale  the whole factor the field is first drawn at, for a smooth last step; below 1,
//            the field is drawn down to the screen's own pixels, each the average of
//            the field's pixels it covers.
// A whole factor of device pixels wins while it fills at least 90% of the fitting size;
// otherwise the fitting size itself: nearest neighbour from a ratio of 2, where its uneven
// rows are too thin to see, and below that a whole-factor upscale smoothed down, so that no
// row or column is drawn twice as thick as its neighbour. Under one device pixel for each
// of the field's, nearest neighbour would drop whole rows (the pen's walls among them), and
// so would the browser's own smoothing further down: the field is then drawn down with every
// row and column averaged in, at any ratio.
export function fit(width, height, ratio) {
  var fitting = Math.max(0, Math.min(width / WIDTH, height / HEIGHT));
  var device = fitting * ratio;
  var whole = Math.floor(device);
  if (whole >= 1 && whole >= 0.9 * device) return {scale: whole / ratio, smooth: false, upscale: 1};
  if (device < 1) return {scale: fitting, smooth: true, upscale: device};
  if (ratio >= 2) return {scale: fitting, smooth: false, upscale: 1};
  return {scale: fitting, smooth: true, upscale: Math.min(MOST_UPSCALE, Math.max(1, Math.ceil(device)))};
}

// The field's fitting scale on a touch screen of width x height CSS px once it is turned
// sideways: what is left beside the touch controls' two columns, each as style.css sizes them
// sideways (the pad three buttons and its gaps wide, Space one and a half), and under the height.
// A tablet near 4 : 3 keeps only the pad's column, with a band under the field for Space.
export function sidewaysFitting(width, height) {
  var across = height, high = width;
  if (across <= 1.46 * high && high >= 600) {
    var large = Math.min(64, Math.max(48, (high - (across - 260) * 0.75 - 20) / 1.5));
    return Math.max(0, Math.min((across - 3 * large - 24 - 2 * RING) / WIDTH, (high - 1.5 * large - 12 - 2 * RING) / HEIGHT));
  }
  var button = Math.min(80, Math.max(48, Math.min((high - 48) / 4, (across - high * 4 / 3 - 48) / 4.5)));
  return Math.max(0, Math.min((across - 4.5 * button - 48 - 2 * RING) / WIDTH, (high - 2 * RING) / HEIGHT));
}

// Keeps `canvas` (the game's 640 x 480 screen, inside `frame`) at the size that fits
// `space`. A smoothed upscale, or a field drawn down, is drawn on a second canvas over it,
// which `copy` brings up to date after the game drew on the screen.
export function Display(canvas, frame, space) {
  this.canvas = canvas;
  this.frame = frame;
  this.space = space;
  this.view = null;
  this.factor = 0;
  this.dirty = null;
}

Display.prototype.update = function () {
  var ratio = window.devicePixelRatio || 1;
  var size = fit(this.space.clientWidth - 2 * RING, this.space.clientHeight - 2 * RING, ratio);
  var w = WIDTH * size.scale + 'px', h = HEIGHT * size.scale + 'px';
  this.frame.style.width = this.canvas.style.width = w;
  this.frame.style.height = this.canvas.style.height = h;
  this.useView(size.smooth ? size.upscale : 1);
  // Under the view the screen is not shown; it keeps the focus and the pixels.
  this.canvas.className = this.factor !== 1 ? 'under' : size.smooth ? 'smooth' : 'sharp';
  return size;
};

Display.prototype.useView = function (factor) {
  if (factor === this.factor) return;
  this.factor = factor;
  if (factor === 1) {
    if (this.view) this.view.hidden = true;
    return;
  }
  if (!this.view) {
    this.view = document.createElement('canvas');
    this.view.id = 'view';
    this.view.setAttribute('aria-hidden', 'true');
    this.frame.insertBefore(this.view, this.canvas.nextSibling);
  }
  this.view.width = Math.max(1, Math.round(WIDTH * factor));
  this.view.height = Math.max(1, Math.round(HEIGHT * factor));
  this.view.hidden = false;
  this.viewContext = this.view.getContext('2d', {alpha: false, desynchronized: true});
  this.viewContext.imageSmoothingEnabled = factor < 1;
  this.viewContext.imageSmoothingQuality = 'high';
  this.copy(0, 0, WIDTH, HEIGHT);
  this.flush();
};

// Marks an area of the screen to copy to the view; `flush` makes the copy once the game has
// drawn all its changes of a pass, for all the areas together, since each copy from a canvas
// costs a snapshot of it. (A copy in the next animation frame instead would cost the page a
// task of its own for each.)
Display.prototype.copy = function (x, y, w, h) {
  if (!this.view || this.factor === 1) return;
  var d = this.dirty;
  if (d) {
    var right = Math.max(d.x + d.w, x + w), bottom = Math.max(d.y + d.h, y + h);
    d.x = Math.min(d.x, x);
    d.y = Math.min(d.y, y);
    d.w = right - d.x;
    d.h = bottom - d.y;
    return;
  }
  this.dirty = {x: x, y: y, w: w, h: h};
};

Display.prototype.flush = function () {
  var d = this.dirty, f = this.factor;
  this.dirty = null;
  if (!d || !this.view || f === 1) return;
  // Drawn down, a part would blend at its edges with what was there: the whole is drawn.
  if (f < 1) return this.viewContext.drawImage(this.canvas, 0, 0, this.view.width, this.view.height);
  this.viewContext.drawImage(this.canvas, d.x, d.y, d.w, d.h, d.x * f, d.y * f, d.w * f, d.h * f);
};
