#pragma once

#include <QColor>

#include <optional>

// How a meter shows one channel's linear level (1.0 is full scale).

// 20·log10(level); none for a level of 0 or below.
std::optional<double> levelDecibels(double level);

// The part of the track the fill covers: -60 dB and quieter give 0, 0 dB gives 1, and a
// level above full scale more than 1. A level of 0 or below gives 0.
double levelFillFraction(double level);

// Destructive above -3 dB, warning above -12 dB, success otherwise (and for silence).
QColor levelColor(double level);
