#include "Math/Geometry.h"

#include "Math/Hashing.h"

std::size_t hashValue(const Size& size) { return hashFields(size.width, size.height); }
