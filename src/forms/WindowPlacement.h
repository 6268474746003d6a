// Keeps a top-level window wholly on the screen it opens on.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where a window whose frame is `frame` goes within the screen's available `area`: where it is
// when it fits there, else moved just far enough to fit, and to the area's top left edge along
// a side the window is longer than.
QPoint PlaceWithin(const QRect &frame, const QRect &area);

// Moves window by PlaceWithin for the screen it is on.
void KeepOnScreen(QWidget &window);
