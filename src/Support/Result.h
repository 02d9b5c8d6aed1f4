#pragma once

#include <tl/expected.hpp>

// Value-or-error: the shape of C++23 std::expected, which GCC 12 lacks in C++20 mode.
template <class T, class E>
using Result = tl::expected<T, E>;

template <class E>
tl::unexpected<std::decay_t<E>> fail(E&& error)
{
    return tl::unexpected<std::decay_t<E>>(std::forward<E>(error));
}
