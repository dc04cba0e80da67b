#pragma once
#include "DiffLoc.h"

#include <QImage>
#include <QList>
#include <QString>

// Areas where two renderings of one page differ, as layout records (type 4) of `page` in pixels
// of the compared image: grey difference over 100, specks filtered, gaps closed, each area's
// box grown by 4 pixels on every side and overlapping boxes merged; sorted by sort_loc, stably.
// A pair of other sizes is compared after scaling one image to the other's size (the taller one
// down, or with equal heights the source to the compared width). False, with no records, when
// the image library refused the pair (a format it cannot read, an empty image). The images are
// worked on in place: pass them moved in to save a copy.
bool diffPageImages(int page, QImage source, QImage compared, QList<_diff_loc>* records);

// Why the image module of the layout comparison cannot be used, in the loader's words; empty
// when it can.
QString layoutDiffUnavailable();
