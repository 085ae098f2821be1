// The text screen on a canvas: the PC's sixteen colours (or the high-contrast palette), the
// font's glyphs drawn cell by cell into a raster of the font's own size, and that raster shown
// at the device pixels the canvas covers. The palettes are in constants.js.

const cooldadPixel = (rgb) =>
    (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16)) >>> 0;

// For each of `to` output pixels, the input pixels under it (of `from`) and the share of
// the output pixel that each covers: {first, count, weights}, weights flat, `count` per pixel.
function cooldadAreaWeights(from, to) {
  const step = from / to;  // input pixels per output pixel
  const first = new Int32Array(to);
  const count = new Int32Array(to);
  const weights = [];
  for (let o = 0; o < to; o++) {
    const a = o * step;
    const b = Math.min(from, (o + 1) * step);
    const i0 = Math.floor(a);
    const i1 = Math.min(from, Math.ceil(b));
    first[o] = i0;
    count[o] = i1 - i0;
    for (let i = i0; i < i1; i++) weights.push((Math.min(b, i + 1) - Math.max(a, i)) / (b - a));
  }
  const offsets = new Int32Array(to);
  for (let o = 1; o < to; o++) offsets[o] = offsets[o - 1] + count[o - 1];
  return {first, count, offsets, weights: Float32Array.from(weights)};
}

// An 80-column text screen. The cells are drawn one by one, only where they changed, into a
// raster of the font's own size. At that size or larger the canvas shows the raster
// nearest-neighbour, so every pixel is a text colour; smaller, each canvas pixel is the
// average of the raster's area under it, so no stroke of a glyph is lost.
class CooldadTextCanvas {
  constructor(canvas, font, maxRows, cols) {
    this.font = font;
    this.cw = font.width;
    this.ch = font.height;
    this.cols = cols;
    this.maxRows = maxRows;
    this.canvas = canvas;
    this.source = document.createElement('canvas');
    this.source.width = cols * this.cw;
    this.source.height = maxRows * this.ch;
    this.sourceCtx = this.source.getContext('2d', {alpha: false});
    this.ctx = canvas.getContext('2d', {alpha: false});
    this.image = this.sourceCtx.createImageData(this.source.width, this.source.height);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.scaled = null;  // below the raster's size: the averaged image and its weights
    this.resize(this.source.width, this.source.height);
    this.setPalette(COOLDAD_PALETTES.pc);
    const glyphCount = font.glyphs.length;
    this.glyphs = new Uint8Array((glyphCount + 1) * this.ch);
    font.glyphs.concat([font.fallback]).forEach((hex, g) => {
      for (let y = 0; y < this.ch; y++) {
        this.glyphs[g * this.ch + y] = parseInt(hex.substr(y * 2, 2), 16);
      }
    });
    this.fallbackGlyph = glyphCount;
    this.cells = new Uint8Array(maxRows * cols * 3);       // char, fg, bg per cell
    this.drawn = new Int32Array(maxRows * cols).fill(-1);  // what each cell shows, packed
    this.rows = maxRows;
    this.cursor = {row: 1, col: 1, visible: false};
    this.blinkOn = true;
    this.blinkTimer = null;
    // Under reduced motion the cursor stays lit.
    this.steady = typeof matchMedia === 'function' ?
        matchMedia('(prefers-reduced-motion: reduce)') :
        {matches: false};
    this.dirty = null;
  }

  // Draws in `palette` ({fg, bg} of constants.js) from now on, the cells shown included.
  setPalette(palette) {
    this.fgColours = palette.fg.map(cooldadPixel);
    this.bgColours = palette.bg.map(cooldadPixel);
    if (this.drawn) {
      this.drawn.fill(-1);
      this.redraw();
    }
  }

  // The canvas's pixel size: that of the device pixels it covers.
  resize(width, height) {
    if (width < 1 || height < 1) return;
    if (this.canvas.width === width && this.canvas.height === height) return;
    this.canvas.width = width;
    this.canvas.height = height;
    this.ctx.imageSmoothingEnabled = false;
    const [sw, sh] = [this.source.width, this.source.height];
    this.scaled = null;
    if (width < sw || height < sh) {
      this.scaled = {
        image: this.ctx.createImageData(width, height),
        xs: cooldadAreaWeights(sw, width),
        ys: cooldadAreaWeights(sh, height),
      };
    }
    this.blit(0, 0, sw, sh);
  }

  // Source rectangle to canvas: the canvas pixels it touches, each drawn from the raster as a
  // draw of the whole raster would, so that a part drawn again matches its neighbours.
  blit(sx, sy, sw, sh) {
    if (this.scaled) {
      this.blitAveraged(sx, sy, sw, sh);
      return;
    }
    const fx = this.canvas.width / this.source.width;
    const fy = this.canvas.height / this.source.height;
    const x0 = Math.floor(sx * fx);
    const y0 = Math.floor(sy * fy);
    const x1 = Math.min(this.canvas.width, Math.ceil((sx + sw) * fx));
    const y1 = Math.min(this.canvas.height, Math.ceil((sy + sh) * fy));
    if (x1 > x0 && y1 > y0) {
      this.ctx.drawImage(
          this.source, x0 / fx, y0 / fy, (x1 - x0) / fx, (y1 - y0) / fy, x0, y0, x1 - x0, y1 - y0);
    }
  }

  // The canvas pixels that the source rectangle touches, each the area average of the raster
  // under it.
  blitAveraged(sx, sy, sw, sh) {
    const {image, xs, ys} = this.scaled;
    const [w, h] = [image.width, image.height];
    const stride = this.source.width;
    const fx = w / this.source.width;
    const fy = h / this.source.height;
    const x0 = Math.max(0, Math.floor(sx * fx));
    const y0 = Math.max(0, Math.floor(sy * fy));
    const x1 = Math.min(w, Math.ceil((sx + sw) * fx));
    const y1 = Math.min(h, Math.ceil((sy + sh) * fy));
    const src = this.pixels;
    const out = image.data;
    for (let y = y0; y < y1; y++) {
      const yFirst = ys.first[y];
      const yCount = ys.count[y];
      const yAt = ys.offsets[y];
      for (let x = x0; x < x1; x++) {
        const xFirst = xs.first[x];
        const xCount = xs.count[x];
        const xAt = xs.offsets[x];
        let r = 0;
        let g = 0;
        let b = 0;
        for (let j = 0; j < yCount; j++) {
          const wy = ys.weights[yAt + j];
          const row = (yFirst + j) * stride + xFirst;
          for (let i = 0; i < xCount; i++) {
            const wgt = wy * xs.weights[xAt + i];
            const p = src[row + i];
            r += (p & 0xff) * wgt;
            g += ((p >>> 8) & 0xff) * wgt;
            b += ((p >>> 16) & 0xff) * wgt;
          }
        }
        const o = (y * w + x) * 4;
        out[o] = r + 0.5;
        out[o + 1] = g + 0.5;
        out[o + 2] = b + 0.5;
        out[o + 3] = 255;
      }
    }
    if (x1 > x0 && y1 > y0) this.ctx.putImageData(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
  }

  // cells: rows x cols x (char, fg, bg); rows below `rows` show black.
  show(cells, rows, cursorRow, cursorCol, cursorVisible) {
    this.cells.fill(0);
    this.cells.set(cells.subarray(0, rows * this.cols * 3));
    for (let i = rows * this.cols; i < this.maxRows * this.cols; i++) this.cells[i * 3] = 32;
    this.rows = rows;
    const moved = cursorRow !== this.cursor.row || cursorCol !== this.cursor.col;
    this.cursor = {row: cursorRow, col: cursorCol, visible: !!cursorVisible};
    if (this.cursor.visible) {
      if (moved) this.blinkOn = true;  // the cursor shows at once where typing goes on
      if (this.steady.matches) {
        this.blinkOn = true;
      } else if (this.blinkTimer === null) {
        this.blinkOn = true;
        this.blinkTimer = setInterval(() => {
          this.blinkOn = !this.blinkOn || this.steady.matches;
          this.redraw();
        }, 114);  // 8 frames of 70 Hz on, 8 off
      }
    } else if (this.blinkTimer !== null) {
      clearInterval(this.blinkTimer);
      this.blinkTimer = null;
    }
    this.redraw();
  }

  // A screen of light grey lines on black, each centred, from row `top`.
  message(lines, top) {
    const cells = new Uint8Array(this.maxRows * this.cols * 3);
    for (let i = 0; i < this.maxRows * this.cols; i++) cells.set([32, 7, 0], i * 3);
    lines.forEach((text, n) => {
      const start = Math.max(0, Math.floor((this.cols - text.length) / 2));
      for (let i = 0; i < text.length && start + i < this.cols; i++) {
        cells[((top - 1 + n) * this.cols + start + i) * 3] = text.charCodeAt(i);
      }
    });
    this.show(cells, this.maxRows, 1, 1, false);
  }

  redraw() {
    const cursorCell = this.cursor.visible && this.blinkOn ?
        (this.cursor.row - 1) * this.cols + Math.min(this.cursor.col, this.cols) - 1 :
        -1;
    for (let i = 0; i < this.maxRows * this.cols; i++) {
      const ch = this.cells[i * 3];
      const fg = this.cells[i * 3 + 1] & 15;
      const bg = this.cells[i * 3 + 2] & 7;
      const packed = (ch << 9) | (i === cursorCell ? 0x100 : 0) | (fg << 4) | bg;
      if (this.drawn[i] !== packed) {
        this.drawn[i] = packed;
        this.drawCell(i, ch, fg, bg, i === cursorCell);
      }
    }
    this.flush();
  }

  drawCell(i, ch, fg, bg, cursor) {
    const row = Math.floor(i / this.cols);
    const col = i % this.cols;
    const first = this.font.first;
    const g = ch >= first && ch < first + this.font.glyphs.length ? ch - first : this.fallbackGlyph;
    const on = this.fgColours[fg];
    const off = this.bgColours[bg];
    const stride = this.cols * this.cw;
    let p = row * this.ch * stride + col * this.cw;
    for (let y = 0; y < this.ch; y++, p += stride) {
      // The PC's underline cursor: two scan lines near the cell's foot, in the text colour.
      const bits =
          cursor && y >= this.ch - 3 && y < this.ch - 1 ? 0xff : this.glyphs[g * this.ch + y];
      for (let x = 0; x < this.cw; x++) this.pixels[p + x] = bits & (0x80 >> x) ? on : off;
    }
    const d = this.dirty;
    if (d === null) {
      this.dirty = {r0: row, r1: row, c0: col, c1: col};
    } else {
      d.r0 = Math.min(d.r0, row);
      d.r1 = Math.max(d.r1, row);
      d.c0 = Math.min(d.c0, col);
      d.c1 = Math.max(d.c1, col);
    }
  }

  flush() {
    const d = this.dirty;
    if (d === null) return;
    this.dirty = null;
    const [x, y] = [d.c0 * this.cw, d.r0 * this.ch];
    const [w, h] = [(d.c1 - d.c0 + 1) * this.cw, (d.r1 - d.r0 + 1) * this.ch];
    this.sourceCtx.putImageData(this.image, 0, 0, x, y, w, h);
    this.blit(x, y, w, h);
  }
}
