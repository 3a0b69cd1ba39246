#include "platform/sim/svg_canvas.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"

namespace sim {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEllipsis = 0x2026;

// Characters drawn a full em wide: Hangul Jamo, CJK and its punctuation,
// Hangul syllables, compatibility ideographs, full-width forms, emoji and
// the supplementary ideographic planes.
bool is_wide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || cp >= 0x20000 || cp == kEllipsis;
}

// Advance in thousandths of an em.
int advance(char32_t cp) {
  if (is_wide(cp)) return 1000;
  if (cp == ' ' || cp == 'i' || cp == 'l' || cp == 'j' || cp == '.' || cp == ',' || cp == '\'' || cp == '|' ||
      cp == ':' || cp == ';' || cp == '!') {
    return 280;
  }
  if (cp >= 'A' && cp <= 'Z') return 650;
  if (cp == 'm' || cp == 'w' || cp == 'M' || cp == 'W') return 830;
  return 560;
}

// What XML 1.0 allows in text; line breaks and tabs become spaces since
// each call draws one line.
char32_t drawable(char32_t cp) {
  if (cp == '\t' || cp == '\n' || cp == '\r') return ' ';
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFE || cp == 0xFFFF) return kReplacement;
  return cp;
}

void append_escaped(std::string& out, char32_t cp) {
  switch (cp) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    default:
      out += text::encode(cp);
  }
}

}  // namespace

SvgCanvas::SvgCanvas(const platform::Rect& view, std::string_view font_family) {
  out_.reserve(64 * 1024);
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\"";
  attribute("width", view.width());
  attribute("height", view.height());
  out_ += " viewBox=\"";
  number(view.left);
  out_ += ' ';
  number(view.top);
  out_ += ' ';
  number(view.width());
  out_ += ' ';
  number(view.height());
  out_ += "\" font-family=\"";
  for (char32_t cp : text::decode(font_family)) append_escaped(out_, drawable(cp));
  out_ += "\">\n";
}

void SvgCanvas::number(int n) {
  char buffer[16];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out_.append(buffer, end);
}

void SvgCanvas::attribute(const char* name, int n) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  number(n);
  out_ += '"';
}

void SvgCanvas::attribute(const char* name, const char* value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += value;
  out_ += '"';
}

void SvgCanvas::shape_attributes(const ShapeStyle& style) {
  attribute("fill", style.fill ? style.fill : "none");
  if (style.stroke) {
    attribute("stroke", style.stroke);
    attribute("stroke-width", style.stroke_width);
    if (style.dash) attribute("stroke-dasharray", style.dash);
  }
}

void SvgCanvas::rect(const platform::Rect& r, const ShapeStyle& style) {
  if (r.empty()) return;
  out_ += "<rect";
  attribute("x", r.left);
  attribute("y", r.top);
  attribute("width", r.width());
  attribute("height", r.height());
  if (style.radius > 0) attribute("rx", style.radius);
  shape_attributes(style);
  out_ += "/>\n";
}

void SvgCanvas::line(int x1, int y1, int x2, int y2, const char* stroke, int width) {
  out_ += "<line";
  attribute("x1", x1);
  attribute("y1", y1);
  attribute("x2", x2);
  attribute("y2", y2);
  attribute("stroke", stroke);
  attribute("stroke-width", width);
  out_ += "/>\n";
}

void SvgCanvas::circle(int cx, int cy, int radius, const ShapeStyle& style) {
  out_ += "<circle";
  attribute("cx", cx);
  attribute("cy", cy);
  attribute("r", radius);
  shape_attributes(style);
  out_ += "/>\n";
}

void SvgCanvas::path(std::string_view d, const ShapeStyle& style) {
  out_ += "<path d=\"";
  out_ += d;
  out_ += '"';
  shape_attributes(style);
  out_ += "/>\n";
}

void SvgCanvas::text(int x, int baseline, std::string_view utf8, const TextStyle& style, int max_width) {
  if (utf8.empty()) return;
  const std::u32string cps = text::decode(utf8);
  // Cut where the text and an ellipsis would pass the width.
  std::size_t shown = cps.size();
  if (max_width > 0) {
    const long limit = static_cast<long>(max_width) * 1000 / style.size;
    long width = 0;
    for (char32_t cp : cps) width += advance(drawable(cp));
    if (width > limit) {
      const long room = limit - advance(kEllipsis);
      width = 0;
      shown = 0;
      while (shown < cps.size() && width + advance(drawable(cps[shown])) <= room) width += advance(drawable(cps[shown++]));
    }
  }
  const bool cut = shown < cps.size();
  if (shown == 0 && !cut) return;
  out_ += "<text";
  attribute("x", x);
  attribute("y", baseline);
  attribute("font-size", style.size);
  attribute("fill", style.fill);
  if (style.bold) attribute("font-weight", "bold");
  if (style.align == TextAlign::Middle) attribute("text-anchor", "middle");
  if (style.align == TextAlign::End) attribute("text-anchor", "end");
  out_ += '>';
  for (std::size_t i = 0; i < shown; ++i) append_escaped(out_, drawable(cps[i]));
  if (cut) append_escaped(out_, kEllipsis);
  out_ += "</text>\n";
}

void SvgCanvas::begin_clip(const platform::Rect& r) {
  const int id = ++clips_;
  out_ += "<clipPath id=\"c";
  number(id);
  out_ += "\"><rect";
  attribute("x", r.left);
  attribute("y", r.top);
  attribute("width", std::max(r.width(), 0));
  attribute("height", std::max(r.height(), 0));
  out_ += "/></clipPath>\n<g clip-path=\"url(#c";
  number(id);
  out_ += ")\">\n";
}

void SvgCanvas::end_group() { out_ += "</g>\n"; }

std::string SvgCanvas::finish() {
  out_ += "</svg>\n";
  return std::move(out_);
}

int SvgCanvas::text_width(std::string_view utf8, int size) {
  long width = 0;
  for (char32_t cp : text::decode(utf8)) width += advance(drawable(cp));
  return static_cast<int>(width * size / 1000);
}

}  // namespace sim
