#include "internal/ov/common/ImageBuffer.h"

#include <cstdint>
#include <new>
#include <string_view>

#include "internal/ov/common/IInputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "internal/ov/common/ValueSource.h"
#include "internal/ov/common/ValueSourceSerialization.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/abi/IImage.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"

namespace ov::common::abi::impl_1_3s {

namespace {

constexpr size_t PIXEL_ALIGNMENT = 64;

void* AllocateAlignedBlock(uint64_t size) noexcept {
    return ::operator new(static_cast<size_t>(size), std::align_val_t{PIXEL_ALIGNMENT}, std::nothrow);
}

void ReleaseAlignedBlock(void* block) noexcept { ::operator delete(block, std::align_val_t{PIXEL_ALIGNMENT}); }

// Bytes of one channel element, or 0 for a type a buffer cannot hold.
constexpr int64_t ElementSize(DataType dataType) noexcept {
    switch (dataType) {
        case TYPE_FLOAT:
            return 4;
        case TYPE_BYTE:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

using ImageBufferInterfaces = common::detail::InterfaceList<IImageBuffer, v1_3s::ISerializable,
                                                            v1_3s::IValueSourceConnection,
                                                            v1_3s::IParameterChangeHandler>;

// One block of pixels of 1, 3 or 4 channels of floats or bytes, rows packed back to back,
// the block aligned to 64 bytes. A value source without parameters; the pixels are never
// written into archives.
class ImageBuffer final
    : public common::v1_3s::ImplementWithMixins<ImageBuffer, ImageBufferInterfaces, ParameterCollectionImpl,
                                                ValueSourceImpl, vrel::abi::impl_1_3s::ValueSourceSerializationImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::common::ImageBuffer";

    ImageBuffer() = default;

    Status Allocate(int64_t width, int64_t height, int32_t channels, DataType dataType) noexcept override {
        const int64_t elementSize = ElementSize(dataType);
        if (width <= 0 || height <= 0 || !(channels == 1 || channels == 3 || channels == 4) || elementSize == 0)
            return STATUS_ERROR_INVALID_ARGUMENT;
        // Every size the getters report is a signed 64-bit number: a request whose byte
        // count does not fit is refused rather than given a smaller block.
        int64_t rowStride = 0;
        int64_t size = 0;
        if (__builtin_mul_overflow(static_cast<int64_t>(channels) * elementSize, width, &rowStride) ||
            __builtin_mul_overflow(rowStride, height, &size))
            return STATUS_ERROR_INVALID_ARGUMENT;

        if (static_cast<uint64_t>(size) > m_capacity) {
            void* block = AllocateAlignedBlock(static_cast<uint64_t>(size));
            // Without memory the buffer keeps its old block and format.
            if (block == nullptr) return STATUS_ERROR;
            void* old = m_pixels;
            m_pixels = block;
            if (old != nullptr) m_releasePixels(old);
            m_releasePixels = &ReleaseAlignedBlock;
            m_capacity = static_cast<uint64_t>(size);
        }
        m_width = width;
        m_height = height;
        m_channels = channels;
        m_dataType = dataType;
        m_rowStride = rowStride;
        m_channelOffset = 0;
        m_channelStep = 1;
        return STATUS_OK;
    }

    // The format fields keep their values; the getters answer 4 without pixels.
    Status Free() noexcept override {
        if (m_pixels != nullptr) {
            void* old = m_pixels;
            m_pixels = nullptr;
            m_releasePixels(old);
            m_capacity = 0;
        }
        return STATUS_OK;
    }

    Status HasData(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_pixels != nullptr;
        return STATUS_OK;
    }

    Status GetWidth(int64_t* out) noexcept override { return Answer(out, m_width); }
    Status GetHeight(int64_t* out) noexcept override { return Answer(out, m_height); }
    Status GetChannelCount(int32_t* out) noexcept override { return Answer(out, m_channels); }
    Status GetDataType(DataType* out) noexcept override { return Answer(out, m_dataType); }
    Status GetChannelOffset(int32_t* out) noexcept override { return Answer(out, m_channelOffset); }
    Status GetRowStride(int64_t* out) noexcept override { return Answer(out, m_rowStride); }
    Status GetChannelStep(int32_t* out) noexcept override { return Answer(out, m_channelStep); }
    Status GetPixelStep(int32_t* out) noexcept override { return Answer(out, m_channelStep * m_channels); }
    Status GetSizeInBytes(int64_t* out) noexcept override { return Answer(out, m_rowStride * m_height); }
    Status GetData(void** out) noexcept override { return Answer(out, m_pixels); }
    Status GetData(const void** out) noexcept override { return Answer(out, static_cast<const void*>(m_pixels)); }

    ~ImageBuffer() override {
        if (m_pixels != nullptr) m_releasePixels(m_pixels);
    }

protected:
    // Every archive version reads the same way: the buffer's form never changed.
    bool IsNewerVersion(InputArchiveHandle&) override { return false; }
    bool IsCurrentVersion(InputArchiveHandle&) override { return true; }
    Status ReadNewerVersion(InputArchiveHandle& archive) override { return ReadCurrentVersion(archive); }
    Status ReadOlderVersion(InputArchiveHandle& archive) override { return ReadCurrentVersion(archive); }

private:
    // The getters of the pixel format: 4 without pixels (tested first), 3 for a null
    // out-pointer.
    template <class T, class V>
    Status Answer(T* out, V value) const noexcept {
        if (m_pixels == nullptr) return STATUS_ERROR_INVALID_OPERATION;
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = value;
        return STATUS_OK;
    }

    void (*m_releasePixels)(void*) noexcept = &ReleaseAlignedBlock;
    void* m_pixels = nullptr;
    uint64_t m_capacity = 0;
    int64_t m_width = 0;
    int64_t m_height = 0;
    int64_t m_rowStride = 0;
    int32_t m_channels = 0;
    int32_t m_channelOffset = 0;
    DataType m_dataType = TYPE_VOID;
    int32_t m_channelStep = 1;
};

}  // namespace ov::common::abi::impl_1_3s

namespace ov::common::detail {

abi::IInterface* CreateImageBufferObject() noexcept {
    try {
        auto* buffer = new (std::nothrow) abi::impl_1_3s::ImageBuffer();
        return buffer != nullptr ? static_cast<abi::IImageBuffer*>(buffer) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace ov::common::detail
