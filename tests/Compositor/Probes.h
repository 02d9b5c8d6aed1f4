#pragma once

#include "Platform/Image/Image.h"

#include <gtest/gtest.h>

#include <QColor>

// Pixel probes shared by the compositor tests: a flat picture, and a colour compared
// channel by channel within a tolerance.
constexpr QRgb kBlack = 0xff000000;

inline Image flat(QSize size, QRgb premultiplied)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    q.fill(premultiplied);
    return Image(q);
}

inline void expectColorNear(QRgb actual, QRgb expected, int tolerance)
{
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance);
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance);
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance);
    EXPECT_NEAR(qAlpha(actual), qAlpha(expected), tolerance);
}
