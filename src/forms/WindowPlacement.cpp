/*
 * Works out each axis on its own, then moves the window only if its place changes.
 */
#include "forms/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

int PlaceAlong(int start, int length, int areaStart, int areaLength) {
  // Also guarantees std::clamp a lower bound no greater than the upper. A length of 400 at 1800 in
  // an area of 0 to 1920 starts at 1520.
  if (length >= areaLength) return areaStart;
  return std::clamp(start, areaStart, areaStart + areaLength - length);
}

}  // namespace

QPoint PlaceWithin(const QRect &frame, const QRect &area) {
  return {PlaceAlong(frame.left(), frame.width(), area.left(), area.width()),
          PlaceAlong(frame.top(), frame.height(), area.top(), area.height())};
}

void KeepOnScreen(QWidget &window) {
  const QScreen *screen = window.screen();
  if (!screen) return;
  const QRect frame = window.frameGeometry();
  const QPoint place = PlaceWithin(frame, screen->availableGeometry());
  if (place != frame.topLeft()) window.move(place);
}
