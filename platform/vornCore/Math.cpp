/*
 * Implements the matrix and quaternion arithmetic. Matrix4 is stored by columns and Matrix34 by
 * rows, so element (r, c) is m[4 * c + r] in one and m[r][c] in the other; the conversions and
 * products depend on this. Functions that could divide by a zero determinant, norm or scale fall
 * back to a neutral value instead.
 */
#include "Math.h"

#include <algorithm>
#include <utility>

namespace vornMath {

void Quat::setFromMatrix(const Matrix34& matrix)
{
    // Row i is the quaternion times four times its component i. The row of the largest component
    // loses the least precision.
    const auto& m = matrix.m;
    const float rows[4][4] = {
        {1 + m[0][0] - m[1][1] - m[2][2], m[0][1] + m[1][0], m[0][2] + m[2][0], m[2][1] - m[1][2]},
        {m[0][1] + m[1][0], 1 - m[0][0] + m[1][1] - m[2][2], m[1][2] + m[2][1], m[0][2] - m[2][0]},
        {m[0][2] + m[2][0], m[1][2] + m[2][1], 1 - m[0][0] - m[1][1] + m[2][2], m[1][0] - m[0][1]},
        {m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1], 1 + m[0][0] + m[1][1] + m[2][2]},
    };
    // The four diagonal entries add up to 4 for any matrix, so the largest is at least 1 and the
    // square root below can't be zero.
    int best = 3;
    for (int i = 0; i < 3; ++i)
        best = rows[i][i] > rows[best][best] ? i : best;
    const float* row = rows[best];
    // The diagonal entry is four times the component squared, so this factor is 1 / (4 *
    // |component|). For the identity, row 3 is {0, 0, 0, 4}, the factor is 0.25 and w becomes 1.
    const float factor = 0.5f / std::sqrt(row[best]);
    *this = {row[0] * factor, row[1] * factor, row[2] * factor, row[3] * factor};
}

Matrix4 Matrix4::perspective(float angle, float aspect, float nearPlane, float farPlane)
{
    const float zoom = 1 / std::tan(angle / 2);
    Matrix4 result;
    result.m[0] = zoom / aspect;
    result.m[5] = zoom;
    // The planes must differ. With near 1 and far 3, values 10 and 14 are -2 and -3: z = -1 gives
    // -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    result.m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    // Puts -z into w, so that the division by w shrinks what is farther away.
    result.m[11] = -1;
    result.m[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    // The result started as the identity, whose last 1 would otherwise be added to w.
    result.m[15] = 0;
    return result;
}

Matrix4 Matrix4::inverse(const Matrix4& matrix)
{
    // Gauss-Jordan elimination on the matrix beside the identity.
    double rows[4][8] = {};
    for (int r = 0; r < 4; ++r) {
        // Stored columns are loaded as rows. The inverse of a transpose is the transposed inverse,
        // so the result can be read out in the same layout.
        std::copy_n(matrix.m + 4 * r, 4, rows[r]);
        rows[r][4 + r] = 1;
    }
    for (int c = 0; c < 4; ++c) {
        const auto smaller = [c](auto& a, auto& b) { return std::abs(a[c]) < std::abs(b[c]); };
        // The largest remaining value as pivot limits rounding errors, and is zero only if the
        // matrix is singular.
        std::swap(rows[c], *std::max_element(rows + c, rows + 4, smaller));
        // Copied because the division below changes rows[c][c] itself.
        const double pivot = rows[c][c];
        if (pivot == 0)
            return {};
        for (double& value : rows[c])
            value /= pivot;
        for (int r = 0; r < 4; ++r) {
            const double factor = r == c ? 0 : rows[r][c];
            for (int k = 0; k < 8; ++k)
                rows[r][k] -= factor * rows[c][k];
        }
    }
    Matrix4 result;
    for (int i = 0; i < 16; ++i)
        result.m[i] = float(rows[i / 4][4 + i % 4]);
    return result;
}

Matrix4 Matrix4::operator*(const Matrix4& first) const
{
    Matrix4 result;
    for (int i = 0; i < 16; ++i) {
        // For i = 6 this is row 2 of the left matrix, in steps of four, times column 1 of `first`.
        const float* row = m + i % 4;
        const float* column = first.m + i / 4 * 4;
        result.m[i] =
            row[0] * column[0] + row[4] * column[1] + row[8] * column[2] + row[12] * column[3];
    }
    return result;
}

Matrix34 Matrix34::rotate(const Quat& rotation)
{
    const auto [x, y, z, w] = rotation;
    const float norm = x * x + y * y + z * z + w * w;
    // Dividing by the norm makes the length irrelevant: {0, 0, 1, 1} has norm 2 and s = 1, which
    // gives a quarter turn about z.
    const float s = norm > 0 ? 2 / norm : 0;
    return {{{1 - s * (y * y + z * z), s * (x * y - z * w), s * (x * z + y * w), 0},
             {s * (x * y + z * w), 1 - s * (x * x + z * z), s * (y * z - x * w), 0},
             {s * (x * z - y * w), s * (y * z + x * w), 1 - s * (x * x + y * y), 0}}};
}

Matrix34 Matrix34::inverse(const Matrix34& matrix)
{
    const Vector3 a = matrix.getColumn(0), b = matrix.getColumn(1), c = matrix.getColumn(2);
    // Each cross product is perpendicular to two of the columns, so once divided by the
    // determinant these are the rows of the inverse.
    const Vector3 rows[] = {Vector3::cross(b, c), Vector3::cross(c, a), Vector3::cross(a, b)};
    const float determinant = Vector3::dot(a, rows[0]);
    if (determinant == 0)
        return {};

    Matrix34 result;
    for (int r = 0; r < 3; ++r) {
        const Vector3 row = rows[r] * (1 / determinant);
        result.m[r][0] = row.x;
        result.m[r][1] = row.y;
        result.m[r][2] = row.z;
        // Makes the inverse take the old translation back to the origin.
        result.m[r][3] = -Vector3::dot(row, matrix.getTranslate());
    }
    return result;
}

Matrix34 Matrix34::fromMatrix4(const Matrix4& matrix)
{
    Matrix34 result;
    // The fourth row is dropped, so only affine matrices survive the conversion.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = matrix.m[4 * c + r];
    return result;
}

Matrix4 Matrix34::toMatrix4() const
{
    Matrix4 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[4 * c + r] = m[r][c];
    return result;
}

Vector3 Matrix34::getScale() const
{
    const Vector3 a = getColumn(0), b = getColumn(1), c = getColumn(2);
    // Lengths lose the sign, and the determinant can't tell which axis was flipped: scale {1, -2,
    // 1} comes back as {-1, 2, 1}.
    const bool mirrored = Vector3::dot(a, Vector3::cross(b, c)) < 0;
    return {mirrored ? -a.length() : a.length(), b.length(), c.length()};
}

void Matrix34::scaleIdentity()
{
    const auto reciprocal = [](float value) { return value != 0 ? 1 / value : 1; };
    // Scaling on the right changes only the first three columns, so the translation stays. The
    // negative x also removes a mirroring, which leaves a proper rotation.
    const Vector3 s = getScale();
    *this = *this * scale({reciprocal(s.x), reciprocal(s.y), reciprocal(s.z)});
}

Matrix34 Matrix34::operator*(const Matrix34& first) const
{
    Matrix34 result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            result.m[r][c] =
                m[r][0] * first.m[0][c] + m[r][1] * first.m[1][c] + m[r][2] * first.m[2][c];
        // The implied fourth row is {0, 0, 0, 1}, so only the last column takes on this
        // transform's translation.
        result.m[r][3] += m[r][3];
    }
    return result;
}

Vector3 Matrix34::operator*(const Vector3& point) const
{
    return getColumn(0) * point.x + getColumn(1) * point.y + getColumn(2) * point.z + getColumn(3);
}

} // namespace vornMath
