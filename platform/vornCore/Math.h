#pragma once

#include <vornCore/Export.h>

#include <cmath>

// Vectors are columns and space is right-handed, as in OpenGL and glTF: `a * b` applies b first.
namespace vornMath {

struct Vector2 {
    float x = 0, y = 0;

    bool operator==(const Vector2&) const = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;

    bool operator==(const Vector3&) const = default;
    Vector3 operator+(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vector3 operator-(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }

    float length() const { return std::sqrt(dot(*this, *this)); }

    static float dot(const Vector3& a, const Vector3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    static Vector3 cross(const Vector3& a, const Vector3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // The zero vector stays as it is.
    static Vector3 normalize(const Vector3& v)
    {
        const float length = v.length();
        return length > 0 ? v / length : v;
    }
};

struct Vector4 {
    constexpr Vector4() = default;
    constexpr explicit Vector4(float all) : x(all), y(all), z(all), w(all) {}
    constexpr Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    bool operator==(const Vector4&) const = default;

    float x = 0, y = 0, z = 0, w = 0;
};

struct Matrix34;

struct VORN_CORE_API Quat {
    constexpr Quat() = default;
    constexpr Quat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    // Takes the rotation of a matrix without scale.
    void setFromMatrix(const Matrix34& matrix);

    float x = 0, y = 0, z = 0, w = 1;
};

// Sixteen values, column after column: the translation is values 12 to 14.
struct VORN_CORE_API Matrix4 {
    static Matrix4 identity() { return {}; }
    // A view along -z, with the vertical angle in radians and depth from -1 to 1.
    static Matrix4 perspective(float angle, float aspect, float nearPlane, float farPlane);
    // The identity for a matrix that has no inverse.
    static Matrix4 inverse(const Matrix4& matrix);

    bool operator==(const Matrix4&) const = default;
    Matrix4 operator*(const Matrix4& first) const;

    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// An affine transform as three rows of four values: the translation is the fourth column.
struct VORN_CORE_API Matrix34 {
    static Matrix34 identity() { return {}; }
    static Matrix34 translate(const Vector3& v)
    {
        return {{{1, 0, 0, v.x}, {0, 1, 0, v.y}, {0, 0, 1, v.z}}};
    }
    static Matrix34 scale(const Vector3& v)
    {
        return {{{v.x, 0, 0, 0}, {0, v.y, 0, 0}, {0, 0, v.z, 0}}};
    }
    // The quaternion need not have unit length; the all-zero one gives the identity.
    static Matrix34 rotate(const Quat& rotation);
    // Applies `first`, then `second`.
    static Matrix34 mul(const Matrix34& first, const Matrix34& second) { return second * first; }
    // The identity for a matrix that has no inverse.
    static Matrix34 inverse(const Matrix34& matrix);
    static Matrix34 fromMatrix4(const Matrix4& matrix);

    Matrix4 toMatrix4() const;
    Vector3 getColumn(int column) const { return {m[0][column], m[1][column], m[2][column]}; }
    Vector3 getTranslate() const { return getColumn(3); }
    // A mirroring shows as a negative x.
    Vector3 getScale() const;
    // Divides the scale out.
    void scaleIdentity();

    bool operator==(const Matrix34&) const = default;
    Matrix34 operator*(const Matrix34& first) const;
    Vector3 operator*(const Vector3& point) const;

    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

} // namespace vornMath

namespace vornGfx {

struct Color {
    constexpr Color() = default;
    constexpr explicit Color(float grey) : r(grey), g(grey), b(grey) {}
    constexpr Color(float r, float g, float b, float a = 1) : r(r), g(g), b(b), a(a) {}

    bool operator==(const Color&) const = default;

    float r = 0, g = 0, b = 0, a = 1;
};

} // namespace vornGfx
