#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

// The shape of one image-like tensor of a network: a single batch, rows of pixels,
// channels innermost (NHWC with N = 1).
struct TensorShape {
    int height = 0;
    int width = 0;
    int channels = 0;

    std::size_t size() const
    {
        return static_cast<std::size_t>(height) * static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    }
    friend bool operator==(const TensorShape&, const TensorShape&) = default;
};

// Values of one tensor, laid out as its shape says; the viewer does not own them.
template <class T>
struct BasicTensorView {
    T* data = nullptr;
    TensorShape shape;

    operator BasicTensorView<const T>() const
        requires(!std::is_const_v<T>)
    {
        return {data, shape};
    }

    T* pixel(int y, int x) const
    {
        return data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(shape.width) + static_cast<std::size_t>(x)) *
                          static_cast<std::size_t>(shape.channels);
    }
};
using TensorView = BasicTensorView<float>;
using ConstTensorView = BasicTensorView<const float>;

// A tensor that owns its values.
struct Tensor {
    TensorShape shape;
    std::vector<float> values;

    Tensor() = default;
    explicit Tensor(TensorShape s, float fill = 0.0f) : shape(s), values(s.size(), fill) {}

    TensorView view() { return {values.data(), shape}; }
    ConstTensorView view() const { return {values.data(), shape}; }
};
