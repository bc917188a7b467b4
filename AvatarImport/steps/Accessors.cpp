// Accessors as flat lists of values: the stride dropped, sparse values put in, and integers turned
// into what the caller asks for.
#include "AvatarImport.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Microsoft::glTF::ComponentType;

// Ties each element type to its glTF component code. ReadAccessorRaw compares the two before it
// reads, so a newly supported type needs a specialization here as well as a case in
// withComponentType.
template <class T>
constexpr ComponentType kComponentTypeOf = Microsoft::glTF::COMPONENT_UNKNOWN;
template <>
constexpr ComponentType kComponentTypeOf<int8_t> = Microsoft::glTF::COMPONENT_BYTE;
template <>
constexpr ComponentType kComponentTypeOf<uint8_t> = Microsoft::glTF::COMPONENT_UNSIGNED_BYTE;
template <>
constexpr ComponentType kComponentTypeOf<int16_t> = Microsoft::glTF::COMPONENT_SHORT;
template <>
constexpr ComponentType kComponentTypeOf<uint16_t> = Microsoft::glTF::COMPONENT_UNSIGNED_SHORT;
template <>
constexpr ComponentType kComponentTypeOf<uint32_t> = Microsoft::glTF::COMPONENT_UNSIGNED_INT;
template <>
constexpr ComponentType kComponentTypeOf<float> = Microsoft::glTF::COMPONENT_FLOAT;

template <class T>
bool IsComponentType(ComponentType code)
{
    return code == kComponentTypeOf<T>;
}

// What normalised integers are divided by. 2^32 for 32 bits, not 2^32 - 1, as files expect.
template <class T>
constexpr double kNormalizeDivisor = 1;
template <>
constexpr double kNormalizeDivisor<int8_t> = 127.0;
template <>
constexpr double kNormalizeDivisor<uint8_t> = 255.0;
template <>
constexpr double kNormalizeDivisor<int16_t> = 32767.0;
template <>
constexpr double kNormalizeDivisor<uint16_t> = 65535.0;
template <>
constexpr double kNormalizeDivisor<uint32_t> = 4294967296.0;

// Toward zero through 64 bits, keeping the low 32: -1.0 gives 4294967295. Values that no 64-bit
// integer holds saturate, and NaN gives 0.
uint32_t truncateToU32(float value)
{
    // A float holds 2^63 exactly, so the comparisons below are exact. They must come before the
    // cast, because converting a float that does not fit in int64_t is undefined behaviour.
    constexpr float kLimit = 9223372036854775808.0f; // 2^63
    if (std::isnan(value))
        return 0;
    // The low 32 bits of the largest int64_t are all ones, so large values give 4294967295; the
    // smallest int64_t gives 0 below.
    if (value >= kLimit)
        return uint32_t(std::numeric_limits<int64_t>::max());
    if (value <= -kLimit)
        return uint32_t(std::numeric_limits<int64_t>::min());
    return uint32_t(int64_t(value));
}

template <class T, class Convert>
auto convertAll(const std::vector<T>& values, Convert convert)
{
    // The element type of the result is whatever convert returns for a T, so the same loop serves
    // both integer and float targets.
    std::vector<decltype(convert(T{}))> result(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        result[i] = convert(values[i]);
    return result;
}

// Calls read with a value of the accessor's element type, or returns false for a type without one.
template <class Read>
bool withComponentType(ComponentType code, Read read)
{
    // The zero passed to read carries only its type: the callers' generic lambdas recover it with
    // decltype and pick the matching ReadAccessorRaw.
    switch (code) {
    case Microsoft::glTF::COMPONENT_BYTE:
        read(int8_t{});
        return true;
    case Microsoft::glTF::COMPONENT_UNSIGNED_BYTE:
        read(uint8_t{});
        return true;
    case Microsoft::glTF::COMPONENT_SHORT:
        read(int16_t{});
        return true;
    case Microsoft::glTF::COMPONENT_UNSIGNED_SHORT:
        read(uint16_t{});
        return true;
    case Microsoft::glTF::COMPONENT_UNSIGNED_INT:
        read(uint32_t{});
        return true;
    case Microsoft::glTF::COMPONENT_FLOAT:
        read(float{});
        return true;
    default:
        return false;
    }
}

} // namespace

const Microsoft::glTF::Accessor& ImportContext::GetAccessor(const std::string& accessorId) const
{
    // Ids are indices written as text. "-1" parses without complaint, so the check must test the
    // lower bound before the cast to size_t.
    const int32_t id = ParseInt(accessorId);
    Check(id >= 0 && size_t(id) < mDocument->accessors.Size(),
          "id >= 0 && id < mDocument->accessors.Size()", {kImportSite, 542});
    return mDocument->accessors.Get(size_t(id));
}

void ImportContext::ChargeRepeatedRead(const std::string& source, uint64_t backed, uint64_t bytes)
{
    // `backed` counts only on the first read of a source; later calls find the entry and go on
    // from what is left. For a source of 100 bytes read twice at 60 each, the first read takes 60,
    // the second takes the remaining 40 and charges 20 to the budget.
    uint64_t& left = mBackedBytesLeft.try_emplace(source, backed).first->second;
    const uint64_t fromFile = std::min(left, bytes);
    left -= fromFile;
    mBudget.Charge(bytes - fromFile, "bytes read more than once");
}

void ImportContext::ChargeBufferRead(const std::string& bufferId, uint64_t bytes)
{
    const Microsoft::glTF::Buffer& buffer = mDocument->buffers.Get(std::stoul(bufferId));
    ChargeRepeatedRead(SourceOf(buffer), buffer.byteLength, bytes);
}

std::string ImportContext::SourceOf(const Microsoft::glTF::Buffer& buffer)
{
    // A buffer without a file of its own is known by its id. Buffers that name the same file share
    // one entry, so its bytes count as the file's only once.
    if (buffer.uri.empty() || Microsoft::glTF::IsDataUri(buffer.uri))
        return "buffer " + buffer.id;
    return FileSource(buffer.uri);
}

std::string ImportContext::FileSource(const std::string& uri)
{
    return "file " + Microsoft::glTF::GetConfinedPath(uri);
}

const Microsoft::glTF::BufferView&
ImportContext::GetBufferView(const std::string& bufferViewId) const
{
    return mDocument->bufferViews.Get(uint32_t(ParseInt(bufferViewId)));
}

template <class T>
std::vector<T> ImportContext::ReadBufferView(const std::string& bufferViewId, size_t byteOffset,
                                             size_t count, size_t components)
{
    const Microsoft::glTF::BufferView& view = GetBufferView(bufferViewId);
    // Stride, offset and span are counted in values of T, not in bytes. Three floats with a
    // byteStride of 16 give components 3 and stride 4.
    size_t stride = components;
    if (view.byteStride && *view.byteStride != 0) {
        // A stride that is no multiple of the element type cannot be expressed in whole values.
        Check(*view.byteStride % sizeof(T) == 0, "byteStride % size == 0", {kImportSite, 574});
        stride = *view.byteStride / sizeof(T);
        // Shorter strides would make elements overlap and the last one run past the view.
        Check(stride >= components, "byteStride >= element size");
    }

    // The view must hold every element before anything is read for them; no sum may wrap.
    const size_t available = view.byteLength / sizeof(T);
    const size_t offset = byteOffset / sizeof(T);
    // Each comparison guards the subtraction after it, and dividing by the stride avoids a product
    // that could wrap. A view of 48 bytes holds 12 floats; with components 3, stride 4 and offset
    // 0, (12 - 3) / 4 is 2, so up to 3 elements fit, the last one ending at value 11.
    const bool fits = count == 0 || (components <= available && offset <= available - components &&
                                     (count - 1) <= (available - components - offset) / stride);
    Check(fits, "offset + stride * (count - 1) + components <= view size", {kImportSite, 629});

    // Only the values from the first element to the end of the last are read: accessors may share
    // one large view, and reading all of it for each would make the load's time grow with their
    // number times the view's size.
    const size_t span = count == 0 ? 0 : (count - 1) * stride + components;
    std::vector<T> values =
        mGlbReader->ReadBinaryData<T>(*mDocument, view, count == 0 ? 0 : offset, span);
    // Closes the gaps in place. The target index never passes the source index, since stride is at
    // least components, so going upwards reads each value before it is overwritten. With stride 4
    // and components 3, values 4 to 6 move to 3 to 5.
    if (stride != components)
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < components; ++c)
                values[i * components + c] = values[i * stride + c];
    // Cuts off what the compaction left behind: two such elements span 7 values and keep 6.
    values.resize(count * components);
    // The charge covers the whole span, gaps included, because that is what was read from the
    // buffer.
    ChargeBufferRead(view.bufferId, uint64_t(span) * sizeof(T));
    return values;
}

template <class T>
std::vector<T> ImportContext::ReadAccessorRaw(const std::string& accessorId)
{
    const Microsoft::glTF::Accessor& accessor = GetAccessor(accessorId);
    const size_t components = Microsoft::glTF::Accessor::GetTypeCount(accessor.type);
    // A T that does not match the accessor gives an empty list, not an exception.
    if (!IsComponentType<T>(accessor.componentType))
        return {};

    std::vector<T> values;
    if (!accessor.bufferViewId.empty())
        values = ReadBufferView<T>(accessor.bufferViewId, accessor.byteOffset, accessor.count,
                                   components);

    const Microsoft::glTF::AccessorSparse& sparse = accessor.sparse;
    // Without complete sparse data the values stand as read. If there was no buffer view either,
    // the list is empty rather than accessor.count zeros, so callers must go by its size.
    if (sparse.count == 0 || sparse.indicesBufferViewId.empty() ||
        sparse.valuesBufferViewId.empty())
        return values;

    std::vector<uint32_t> indices;
    // Widens the indices to 32 bits. For signed and float index types the lambda does nothing,
    // which leaves the list empty, and the accessor is then returned without its substitutes.
    const auto widen = [&](auto type) {
        using Index = decltype(type);
        if constexpr (std::is_unsigned_v<Index> && !std::is_same_v<Index, float>) {
            const std::vector<Index> read = ReadBufferView<Index>(
                sparse.indicesBufferViewId, sparse.indicesByteOffset, sparse.count, 1);
            indices.assign(read.begin(), read.end());
        }
    };
    withComponentType(sparse.indicesComponentType, widen);
    if (indices.empty())
        return values;

    const std::vector<T> substitutes = ReadBufferView<T>(
        sparse.valuesBufferViewId, sparse.valuesByteOffset, sparse.count, components);
    // The charge comes before the allocation because accessor.count is merely a number in the file
    // here, with no view whose size has confirmed it.
    if (values.empty()) {
        // Zeros that no byte of the file stands for.
        mBudget.Charge(accessor.count, components * sizeof(T),
                       "a sparse accessor without a buffer view");
        values.assign(accessor.count * components, T{});
    }
    // Each index names an element, not a value: with components 3, index 5 replaces values 15 to
    // 17. Where an index occurs twice, the later substitute stays.
    for (size_t j = 0; j < indices.size(); ++j) {
        Check(indices[j] < accessor.count, "sparse index < accessor.count");
        std::copy_n(&substitutes[components * j], components, &values[components * indices[j]]);
    }
    return values;
}

std::vector<uint32_t> ImportContext::ReadAccessorU32(const std::string& accessorId)
{
    const Microsoft::glTF::Accessor& accessor = GetAccessor(accessorId);
    Microsoft::glTF::Accessor::GetTypeCount(accessor.type);
    std::vector<uint32_t> result;
    // Integers go through int32_t, so a signed -1 becomes 4294967295, the same as -1.0 does
    // through truncateToU32. The normalized flag plays no part here. A component type that
    // withComponentType does not know leaves the result empty.
    withComponentType(accessor.componentType, [&](auto type) {
        using T = decltype(type);
        if constexpr (std::is_same_v<T, uint32_t>)
            result = ReadAccessorRaw<uint32_t>(accessorId);
        else if constexpr (std::is_same_v<T, float>)
            result = convertAll(ReadAccessorRaw<float>(accessorId), truncateToU32);
        else
            result = convertAll(ReadAccessorRaw<T>(accessorId),
                                [](T value) { return uint32_t(int32_t(value)); });
    });
    return result;
}

std::vector<float> ImportContext::ReadAccessorFloat(const std::string& accessorId)
{
    const Microsoft::glTF::Accessor& accessor = GetAccessor(accessorId);
    Microsoft::glTF::Accessor::GetTypeCount(accessor.type);
    std::vector<float> result;
    withComponentType(accessor.componentType, [&](auto type) {
        using T = decltype(type);
        if constexpr (std::is_same_v<T, float>) {
            result = ReadAccessorRaw<float>(accessorId);
        } else {
            // The division is done in double and rounded to float once at the end. A normalized
            // uint8_t of 255 gives 1.0; without the flag it gives 255.0.
            const double divisor = accessor.normalized ? kNormalizeDivisor<T> : 1.0;
            result = convertAll(ReadAccessorRaw<T>(accessorId),
                                [divisor](T value) { return float(double(value) / divisor); });
        }
    });
    return result;
}

std::vector<float> ImportContext::ReadVec3Floats(const std::string& accessorId)
{
    // Caught here, an absent attribute is reported as this condition rather than as ParseInt's
    // "invalid stoi argument".
    Check(accessorId != "", "accessorId != \"\"", {kImportSite, 875});
    std::vector<float> data = ReadAccessorFloat(accessorId);
    // Callers take the values three at a time, so a remainder would be part of a vector.
    Check(data.size() % 3 == 0, "data.size() % 3 == 0", {kImportSite, 877});
    return data;
}

void ImportContext::ToModelAxes(std::vector<float>& vectors) const
{
    if (!mIsVrm0)
        return;
    // Turning x and z is flipping their sign bits. Four vectors at a time are the same pattern of
    // flips over twelve numbers, which whole registers take in three steps.
    constexpr uint32_t kSign = 0x80000000;
    constexpr uint32_t kFlips[12] = {kSign, 0, kSign, kSign, 0, kSign,
                                     kSign, 0, kSign, kSign, 0, kSign};
    float* values = vectors.data();
    // Rounded down to whole vectors, so that the loops never touch values past the last complete
    // one.
    const size_t count = vectors.size() - vectors.size() % 3;
    size_t i = 0;
    // i never exceeds count, so the unsigned subtraction cannot wrap. Fifteen values make one
    // block of twelve and leave one vector to the loop below.
    for (; count - i >= 12; i += 12)
        for (size_t k = 0; k < 12; ++k)
            values[i + k] =
                std::bit_cast<float>(std::bit_cast<uint32_t>(values[i + k]) ^ kFlips[k]);
    for (; i < count; i += 3) {
        values[i] = -values[i];
        values[i + 2] = -values[i + 2];
    }
}

void ImportContext::ToModelAxes(float (&matrix)[16]) const
{
    if (!mIsVrm0)
        return;
    // These six entries pair one turned axis with one kept axis, so a single minus remains.
    // Entries 0, 2, 8 and 10 are negated twice and stay as they are.
    for (const size_t i : {1, 3, 4, 6, 9, 11})
        matrix[i] = TurnedPart(matrix[i]);
    // Negated plainly, as FromFileAxes does for positions, so a zero translation becomes -0 here,
    // unlike the entries above.
    matrix[12] = -matrix[12];
    matrix[14] = -matrix[14];
}

std::vector<vornMath::Vector3> ImportContext::ReadVec3Accessor(const std::string& accessorId)
{
    const std::vector<float> data = ReadVec3Floats(accessorId);
    std::vector<vornMath::Vector3> vectors(data.size() / 3);
    // Turns each vector while it is copied; running ToModelAxes on the list as well would undo the
    // turn.
    for (size_t i = 0; i < vectors.size(); ++i)
        vectors[i] = FromFileAxes(data[3 * i], data[3 * i + 1], data[3 * i + 2]);
    return vectors;
}
