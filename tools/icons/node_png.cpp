// PNG files for herd-icons built for Node (the page's build, which has no libpng): the same
// 8-bit palette pictures, compressed by Node's own zlib.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "machine/screen.h"
#include "tools/png/png_file.h"

// Writes the file; returns 0, or 1 when it cannot.
EM_JS(int, herd_icons_write_png,
      (const char* path, int width, int height, const std::uint8_t* pixels,
       const std::uint32_t* palette),
      {
        var fs = require('fs');
        var zlib = require('zlib');
        var crcTable = [];
        for (var n = 0; n < 256; n++) {
          var c = n;
          for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
          crcTable[n] = c >>> 0;
        }
        function crc(bytes) {
          var c = 0xffffffff;
          for (var i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
          return (c ^ 0xffffffff) >>> 0;
        }
        function chunk(kind, data) {
          var out = Buffer.alloc(12 + data.length);
          out.writeUInt32BE(data.length, 0);
          out.write(kind, 4, 'latin1');
          Buffer.from(data).copy(out, 8);
          out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
          return out;
        }
        var header = Buffer.alloc(13);
        header.writeUInt32BE(width, 0);
        header.writeUInt32BE(height, 4);
        header[8] = 8;  // bits a pixel
        header[9] = 3;  // palette
        var colours = Buffer.alloc(48);
        for (var i = 0; i < 16; i++) {
          var rgb = HEAPU32[(palette >> 2) + i];
          colours[i * 3] = (rgb >> 16) & 255;
          colours[i * 3 + 1] = (rgb >> 8) & 255;
          colours[i * 3 + 2] = rgb & 255;
        }
        // Each row behind a filter byte of 0, the pixels as they are.
        var rows = Buffer.alloc((width + 1) * height);
        for (var y = 0; y < height; y++)
          Buffer.from(HEAPU8.subarray(pixels + y * width, pixels + (y + 1) * width))
              .copy(rows, y * (width + 1) + 1);
        var file = Buffer.concat([
          Buffer.from([ 137, 80, 78, 71, 13, 10, 26, 10 ]), chunk('IHDR', header),
          chunk('PLTE', colours), chunk('IDAT', zlib.deflateSync(rows, {level : 9})),
          chunk('IEND', Buffer.alloc(0))
        ]);
        try {
          fs.writeFileSync(UTF8ToString(path), file);
          return 0;
        } catch (e) {
          return 1;
        }
      });

namespace herd {

bool writeIndexedPng(const std::string& path, int width, int height, const std::uint8_t* pixels,
                     std::string& error) {
  if (herd_icons_write_png(path.c_str(), width, height, pixels, kPalette.data()) == 0) return true;
  error = path + ": cannot write the picture";
  return false;
}

}  // namespace herd
