/*
 * Gives the result codes as signed 32-bit numbers, so that the failure bit is the sign bit and
 * both tests below need only compare with 0.
 */
#pragma once
// HRESULT values: bit 31 set means failure.
#include "platform/Types.h"

namespace platform {

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// The literal is unsigned because it exceeds the signed range; the cast keeps its bits, giving
// -2147467263.
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
// Failures of the VARIANT routines.
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
inline constexpr HRESULT DISP_E_BADVARTYPE = HRESULT(0x80020008u);
inline constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000Au);

// S_FALSE (1) passes as well, so a caller that must tell it from S_OK has to compare the value
// itself.
constexpr bool SUCCEEDED(HRESULT result) noexcept { return result >= 0; }
constexpr bool FAILED(HRESULT result) noexcept { return result < 0; }

}  // namespace platform
