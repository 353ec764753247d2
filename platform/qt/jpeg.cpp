#include "platform/qt/jpeg.h"

#include <QFile>

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qov::platform {
namespace {

// libjpeg's default error handler ends the process; ours jumps back to the caller instead.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool truncated;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  // Level -1 is a warning of damaged data. The one we cannot accept is the end of the data
  // before the picture is complete: libjpeg would quietly fill the rest with grey.
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.emit_message = OnMessage;
  err.truncated = false;
  err.message[0] = '\0';
}

void SetError(QString* error, const char* text) {
  if (error != nullptr) *error = QString::fromLatin1(text);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and nothing changes
#endif

// Maps the whole pixel buffer of a large picture in one call before the decoder fills it row
// by row: a fault for each fresh page costs far more than the decode itself on some machines.
void PrefaultForWriting(uchar* data, qsizetype bytes) {
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (bytes < static_cast<qsizetype>(64 * page)) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end =
      (reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(bytes)) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Inverted (Adobe) CMYK, as nearly every CMYK JPEG is written, to RGB.
void CmykRowToRgb(const JSAMPLE* in, uchar* out, int width) {
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    const int k = in[3];
    out[0] = static_cast<uchar>(in[0] * k / 255);
    out[1] = static_cast<uchar>(in[1] * k / 255);
    out[2] = static_cast<uchar>(in[2] * k / 255);
  }
}

// Only plain data lives in this frame, so the jump back from libjpeg skips no destructor; the
// image is owned by the caller. Returns the failure text, or nullptr.
const char* DecodeInto(const unsigned char* data, unsigned long size, bool forScreen, QImage* out,
                       ErrorManager* err, JSAMPLE* volatile* cmykRow) {
  jpeg_decompress_struct cinfo;
  cinfo.err = &err->base;
  if (setjmp(err->jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return err->message;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);

  if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
      cinfo.image_width > static_cast<JDIMENSION>(kJpegMaxSide) ||
      cinfo.image_height > static_cast<JDIMENSION>(kJpegMaxSide) ||
      static_cast<qint64>(cinfo.image_width) * cinfo.image_height > kJpegMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return "picture too large";
  }

  QImage::Format format = QImage::Format_RGB888;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (forScreen && !cmyk) {
    // The pixels of Format_RGB32 as they lie in memory, with the unused byte set to 0xff.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo.out_color_space = JCS_EXT_BGRA;
#else
    cinfo.out_color_space = JCS_EXT_ARGB;
#endif
    format = QImage::Format_RGB32;
  } else if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_GRAYSCALE;
    format = QImage::Format_Grayscale8;
  } else if (cmyk) {
    cinfo.out_color_space = JCS_CMYK;
  } else {
    cinfo.out_color_space = JCS_RGB;
  }
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);

  *out =
      QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), format);
  if (out->isNull()) {
    jpeg_destroy_decompress(&cinfo);
    return "out of memory";
  }
  PrefaultForWriting(out->bits(), out->sizeInBytes());
  if (cmyk) {
    *cmykRow = new (std::nothrow) JSAMPLE[static_cast<size_t>(cinfo.output_width) * 4];
    if (*cmykRow == nullptr) {
      jpeg_destroy_decompress(&cinfo);
      return "out of memory";
    }
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    uchar* line = out->scanLine(static_cast<int>(cinfo.output_scanline));
    JSAMPROW row = cmyk ? *cmykRow : line;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (cmyk) CmykRowToRgb(*cmykRow, line, static_cast<int>(cinfo.output_width));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (err->truncated) return "picture data ends early";
  return nullptr;
}

const char* EncodeInto(const QImage& rgb, int quality, unsigned char** buffer, unsigned long* size,
                       ErrorManager* err) {
  jpeg_compress_struct cinfo;
  cinfo.err = &err->base;
  if (setjmp(err->jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return err->message;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
  cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return nullptr;
}

}  // namespace

namespace {

QImage Decode(const QByteArray& bytes, bool forScreen, QString* error) {
  if (bytes.isEmpty()) {
    SetError(error, "no picture data");
    return QImage();
  }
  ErrorManager err;
  InitErrors(err);
  QImage image;
  JSAMPLE* volatile cmykRow = nullptr;
  const char* failure =
      DecodeInto(reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()), forScreen, &image, &err, &cmykRow);
  delete[] cmykRow;
  if (failure != nullptr) {
    SetError(error, failure);
    return QImage();
  }
  if (forScreen && image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
  return image;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& bytes, QString* error) { return Decode(bytes, false, error); }

QImage DecodeJpegForScreen(const QByteArray& bytes, QString* error) {
  return Decode(bytes, true, error);
}

QImage LoadJpegFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error != nullptr) *error = file.errorString();
    return QImage();
  }
  return DecodeJpeg(file.readAll(), error);
}

QByteArray EncodeJpeg(const QImage& image, int quality, QString* error) {
  if (image.isNull()) {
    SetError(error, "no picture");
    return QByteArray();
  }
  if (quality < 1 || quality > 100) {
    SetError(error, "quality out of range");
    return QByteArray();
  }
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  ErrorManager err;
  InitErrors(err);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const char* failure = EncodeInto(rgb, quality, &buffer, &size, &err);
  QByteArray result;
  if (failure == nullptr)
    result = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  if (failure != nullptr) {
    SetError(error, failure);
    return QByteArray();
  }
  return result;
}

}  // namespace qov::platform
