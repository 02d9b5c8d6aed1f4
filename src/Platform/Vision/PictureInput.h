#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Vision/Tensor.h"

// A picture as a network's input: squeezed to the tensor's size (each value the mean of
// the picture area it covers when shrinking, bilinear otherwise), red, green, blue as
// 0...1 in that order. The tensor must have three channels.
void fillPictureInput(const Image& picture, TensorView input);
