// Pages of US Letter, 6 lines an inch down to the form's length, at 12 characters an inch;
// condensed squeezes the glyphs to 60 per cent of their width, as a printer's condensed mode
// does, and keeps their height. The font is looked up through fontconfig and used as it is
// (no substitute): a report in another font would lose its columns or its box lines.
#include "runtime/files/internal/pdf_canvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/base/errors.h"
#include "runtime/files/report.h"

namespace rt::pdf {
namespace {

constexpr double PageWidth = 612, PageHeight = 792;  // points, 8.5 x 11 inches
constexpr double LeftMargin = 36;
constexpr double FontSize = 10;         // 12 characters an inch in the fixed-pitch fonts
constexpr double CondensedWidth = 0.6;  // 20 characters an inch

// The font's family names, as fontconfig lists them, hold `family`.
bool hasFamily(FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (::strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) return true;
  return false;
}

}  // namespace

struct Canvas::Impl {
  cairo_font_face_t* face = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int fd = -1;
  std::string path;
  int writeError = 0;  // errno of the first failed write
  double lineHeight = 12;
  double top = 0;

  ~Impl() {
    if (cr) cairo_destroy(cr);
    if (surface) {
      // A document left unfinished (a failure on the way) writes nothing more: the
      // descriptor may be closed already.
      writeError = ECANCELED;
      cairo_surface_finish(surface);
      cairo_surface_destroy(surface);
    }
    if (face) cairo_font_face_destroy(face);
  }

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<Impl*>(closure);
    while (length > 0 && self->writeError == 0) {
      const ssize_t n = ::write(self->fd, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        self->writeError = n < 0 ? errno : EIO;
        break;
      }
      data += n;
      length -= static_cast<unsigned int>(n);
    }
    return self->writeError == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  }

  // The first failure of the document: a write to the file, or the library's own.
  bool check() const {
    if (writeError != 0) return reportFileFail(writeError, path);
    const cairo_status_t status = cr ? cairo_status(cr) : cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS)
      return fail(err::DiskError, std::string("PDF not written: ") + cairo_status_to_string(status));
    clearError();
    return true;
  }
};

Canvas::Canvas() : impl_(std::make_unique<Impl>()) {}
Canvas::~Canvas() = default;

bool Canvas::loadFont(const std::string& family) {
  const std::string missing = "Font missing: " + family;
  if (!FcInit()) return fail(err::DiskError, missing);
  FcPattern* wanted = FcPatternCreate();
  FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  if (font == nullptr || !hasFamily(font, family)) {
    if (font) FcPatternDestroy(font);
    return fail(err::DiskError, missing + " (install it: fonts-dejavu-core)");
  }
  impl_->face = cairo_ft_font_face_create_for_pattern(font);  // holds the pattern itself
  FcPatternDestroy(font);
  if (cairo_font_face_status(impl_->face) != CAIRO_STATUS_SUCCESS) return fail(err::DiskError, missing);
  clearError();
  return true;
}

bool Canvas::begin(int fd, const std::string& path, int rows) {
  Impl& d = *impl_;
  d.fd = fd;
  d.path = path;
  d.writeError = 0;
  d.lineHeight = 12;
  if (rows * d.lineHeight > PageHeight - 36) d.lineHeight = (PageHeight - 36) / rows;  // long forms still fit
  d.top = (PageHeight - rows * d.lineHeight) / 2;
  d.surface = cairo_pdf_surface_create_for_stream(&Impl::write, &d, PageWidth, PageHeight);
  d.cr = cairo_create(d.surface);
  cairo_set_font_face(d.cr, d.face);
  cairo_set_source_rgb(d.cr, 0, 0, 0);
  return d.check();
}

void Canvas::line(int row, std::string_view utf8, bool condensed) {
  Impl& d = *impl_;
  cairo_matrix_t size;
  cairo_matrix_init_scale(&size, FontSize * (condensed ? CondensedWidth : 1.0), FontSize);
  cairo_set_font_matrix(d.cr, &size);
  // The baseline where a printed line's would be: a fifth of the line above its bottom.
  cairo_move_to(d.cr, LeftMargin, d.top + (row + 0.8) * d.lineHeight);
  const std::string text(utf8);
  cairo_show_text(d.cr, text.c_str());
}

bool Canvas::showPage() {
  cairo_show_page(impl_->cr);
  return impl_->check();
}

bool Canvas::finish() {
  Impl& d = *impl_;
  if (d.surface == nullptr) return fail(err::DiskError, "PDF not started");
  cairo_destroy(d.cr);
  d.cr = nullptr;
  cairo_surface_finish(d.surface);
  const bool ok = d.check();
  cairo_surface_destroy(d.surface);
  d.surface = nullptr;
  return ok;
}

}  // namespace rt::pdf
