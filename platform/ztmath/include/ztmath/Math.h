#pragma once
// The platform's math types.

namespace TVX::Math {

struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    Point3() = default;
    Point3(double px, double py, double pz) : x(px), y(py), z(pz) {}
    friend bool operator==(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend bool operator!=(const Point3& a, const Point3& b) { return !(a == b); }
};

struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// 4x4 matrix of doubles, row-major; translation in elements 3, 7 and 11.
struct TransformMatrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

} // namespace TVX::Math

/// result = a * b for row-major 4x4 matrices; result may alias a or b.
void MTX4_multiply(const double a[16], const double b[16], double result[16]);
