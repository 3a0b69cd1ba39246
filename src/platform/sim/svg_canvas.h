#pragma once
// A small SVG writer for pictures of the simulated desktop: rectangles,
// lines, circles, paths, single lines of text cut to a width, clip regions.
// The output depends only on the calls made, so the same drawing gives the
// same bytes. Text from the scene is escaped and made valid XML whatever it
// holds (invalid UTF-8, control characters).
#include <string>
#include <string_view>

#include "platform/desktop_types.h"

namespace sim {

enum class TextAlign { Start, Middle, End };

struct TextStyle {
  int size = 14;
  const char* fill = "#191919";
  bool bold = false;
  TextAlign align = TextAlign::Start;
};

struct ShapeStyle {
  // nullptr: no fill (or no outline).
  const char* fill = nullptr;
  const char* stroke = nullptr;
  int stroke_width = 1;
  int radius = 0;
  // A dash pattern such as "4 3"; nullptr for a solid outline.
  const char* dash = nullptr;
};

class SvgCanvas {
 public:
  // Starts a document showing `view` (user units are pixels) whose text
  // uses `font_family` unless a call says otherwise.
  SvgCanvas(const platform::Rect& view, std::string_view font_family);

  void rect(const platform::Rect& r, const ShapeStyle& style);
  void line(int x1, int y1, int x2, int y2, const char* stroke, int width = 1);
  void circle(int cx, int cy, int radius, const ShapeStyle& style);
  // `d` is path data the caller built from numbers only.
  void path(std::string_view d, const ShapeStyle& style);
  // One line of text with its baseline at `baseline`; cut with an ellipsis
  // where it would pass `max_width` pixels (0: no limit). Line breaks and
  // tabs show as spaces.
  void text(int x, int baseline, std::string_view utf8, const TextStyle& style, int max_width = 0);

  // Everything drawn until end_group() is clipped to `r`.
  void begin_clip(const platform::Rect& r);
  void end_group();

  // Closes the document and hands it over; the canvas is spent.
  std::string finish();

  // Estimated advance of `utf8` at `size` pixels: CJK and other wide
  // characters take a full em, Latin letters a little over half of one.
  static int text_width(std::string_view utf8, int size);

 private:
  void number(int n);
  void attribute(const char* name, int n);
  void attribute(const char* name, const char* value);
  void shape_attributes(const ShapeStyle& style);

  std::string out_;
  int clips_ = 0;
};

}  // namespace sim
