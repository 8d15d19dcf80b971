// The meter picture as the Qt side of the layer holds it.
#pragma once

#include <QImage>

// The meter picture as drawn so far (null before the first drawing).
const QImage& MeterPicture();
