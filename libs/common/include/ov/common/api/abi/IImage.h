/*
 * Makes images value sources, so that a parameter can hold one, and adds access to a pixel block.
 * In ImageBuffer, Allocate sets block and format together and the getters then describe them;
 * before the first Allocate and after Free they answer STATUS_ERROR_INVALID_OPERATION, while
 * HasData still answers.
 */
#pragma once
#include "ov/common/api/DataType.h"
#include "ov/common/api/abi/IValueSource.h"

namespace ov::common::abi {

class IImage
    : public DeclareInterface<0x0a3ba0eb, 0x0b4f, 0x5bbe, 0x9e, 0xf1, 0x4c50, 0x478178db, IValueSource> {
protected:
    ~IImage() = default;
};

// A block of pixels: width x height x channels elements of one data type.
class IImageBuffer
    : public DeclareInterface<0x040eb7c7, 0x6b88, 0x5256, 0xb0, 0x6c, 0xf5ab, 0x3003bf8b, IImage> {
public:
    // ImageBuffer keeps its block when the new size fits the old capacity, and otherwise replaces
    // it, which ends earlier pixel pointers.
    virtual Status Allocate(int64_t width, int64_t height, int32_t channels, DataType dataType) noexcept = 0;
    virtual Status Free() noexcept = 0;
    virtual Status HasData(bool* out) noexcept = 0;
    virtual Status GetWidth(int64_t* out) noexcept = 0;
    virtual Status GetHeight(int64_t* out) noexcept = 0;
    virtual Status GetChannelCount(int32_t* out) noexcept = 0;
    virtual Status GetDataType(DataType* out) noexcept = 0;
    virtual Status GetChannelOffset(int32_t* out) noexcept = 0;
    // In bytes, while the steps below count elements: 640 pixels of 3 floats give 7680 here and a
    // pixel step of 3.
    virtual Status GetRowStride(int64_t* out) noexcept = 0;
    virtual Status GetChannelStep(int32_t* out) noexcept = 0;
    virtual Status GetPixelStep(int32_t* out) noexcept = 0;
    virtual Status GetSizeInBytes(int64_t* out) noexcept = 0;
    // The pixel pointer, in two slots: writable and read-only forms.
    virtual Status GetData(void** out) noexcept = 0;
    virtual Status GetData(const void** out) noexcept = 0;

protected:
    ~IImageBuffer() = default;
};

}  // namespace ov::common::abi
