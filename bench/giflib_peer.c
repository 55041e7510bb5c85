/* The peer of mmconv in bench/mmconv_vs_giflib.sh: the same two conversions
 * as a small C program on giflib would do them.
 *   giflib_peer decode IN.gif OUT.bmp   the first image as a 24-bit bottom-up BMP
 *   giflib_peer encode IN.bmp OUT.gif   an 8-bit BMP as a GIF with its palette
 * The decode builds the whole BMP in memory and writes it at once; the encode
 * reads the whole BMP and hands giflib one row at a time. */
#include <gif_lib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void put32(unsigned char* p, uint32_t x) {
  p[0] = (unsigned char)x, p[1] = (unsigned char)(x >> 8), p[2] = (unsigned char)(x >> 16),
  p[3] = (unsigned char)(x >> 24);
}
static uint32_t get32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

static int decode(const char* in, const char* out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(in, &error);
  if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    fprintf(stderr, "giflib_peer: %s: %s\n", in, GifErrorString(gif ? gif->Error : error));
    return 1;
  }
  const SavedImage* image = &gif->SavedImages[0];
  const ColorMapObject* map = image->ImageDesc.ColorMap ? image->ImageDesc.ColorMap : gif->SColorMap;
  const int w = image->ImageDesc.Width, h = image->ImageDesc.Height;
  const size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3, size = 54 + stride * h;
  unsigned char* bmp = calloc(1, size);
  if (!bmp) return 1;
  bmp[0] = 'B', bmp[1] = 'M';
  put32(bmp + 2, (uint32_t)size);
  put32(bmp + 10, 54);
  put32(bmp + 14, 40);
  put32(bmp + 18, (uint32_t)w);
  put32(bmp + 22, (uint32_t)h);
  bmp[26] = 1, bmp[28] = 24;
  put32(bmp + 34, (uint32_t)(stride * h));
  for (int y = 0; y < h; ++y) {
    const GifByteType* row = image->RasterBits + (size_t)y * w;
    unsigned char* o = bmp + 54 + (size_t)(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const GifColorType c = map && row[x] < map->ColorCount ? map->Colors[row[x]] : (GifColorType){0, 0, 0};
      o[3 * x] = c.Blue, o[3 * x + 1] = c.Green, o[3 * x + 2] = c.Red;
    }
  }
  FILE* f = fopen(out, "wb");
  if (!f || fwrite(bmp, 1, size, f) != size || fclose(f) != 0) return 1;
  free(bmp);
  DGifCloseFile(gif, &error);
  return 0;
}

static int encode(const char* in, const char* out) {
  FILE* f = fopen(in, "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* bmp = malloc((size_t)size);
  if (!bmp || fread(bmp, 1, (size_t)size, f) != (size_t)size) return 1;
  fclose(f);
  const int w = (int)get32(bmp + 18), h = (int)get32(bmp + 22);
  if (bmp[28] != 8 || h <= 0) {
    fprintf(stderr, "giflib_peer: %s: not a bottom-up 8-bit BMP\n", in);
    return 1;
  }
  const unsigned char* palette = bmp + 14 + get32(bmp + 14);
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = (GifColorType){palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  int error = 0;
  GifFileType* gif = EGifOpenFileName(out, false, &error);
  if (!gif || EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, w, h, false, NULL) != GIF_OK)
    return 1;
  const size_t stride = ((size_t)w + 3) & ~(size_t)3;
  const unsigned char* pixels = bmp + get32(bmp + 10);
  for (int y = 0; y < h; ++y)
    if (EGifPutLine(gif, (GifPixelType*)(pixels + (size_t)(h - 1 - y) * stride), w) != GIF_OK) return 1;
  if (EGifCloseFile(gif, &error) != GIF_OK) return 1;
  GifFreeMapObject(map);
  free(bmp);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "decode") == 0) return decode(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "encode") == 0) return encode(argv[2], argv[3]);
  fprintf(stderr, "usage: giflib_peer decode IN.gif OUT.bmp | encode IN.bmp OUT.gif\n");
  return 2;
}
