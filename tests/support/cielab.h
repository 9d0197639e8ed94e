#pragma once

#include <array>
#include <cmath>

// CIELAB (D65) of a colour given in linear light, as the tests' independent reckoning.
inline std::array<double, 3> LabOfLinear(double r, double g, double b) {
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b,
                 y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
                 z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : t * 841.0 / 108 + 4.0 / 29; };
    const double fx = f(x / (0.4124564 + 0.3575761 + 0.1804375)),
                 fy = f(y / (0.2126729 + 0.7151522 + 0.0721750)),
                 fz = f(z / (0.0193339 + 0.1191920 + 0.9503041));
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// The plain CIELAB distance.
inline double LabDistance(const std::array<double, 3>& one, const std::array<double, 3>& two) {
    return std::hypot(one[0] - two[0], one[1] - two[1], one[2] - two[2]);
}
