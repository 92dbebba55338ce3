#pragma once
// The one point where host values and library values meet: a parameter's value read into
// the host's record and a record written back, the text conversions of names, and how a
// COM operation reports a failure it caught.
#include <string>
#include <string_view>

#include "ov/common/api/Parameter.h"
#include "tovanel/VrelInterfaces.h"

namespace tovanel {

class VrelMaterial;

// The record's text after a failed conversion or lookup.
inline constexpr std::string_view UNDEFINED_TEXT = "[UNDEFINED]";

// The parameter's current value as a record: type and name, the components of a uniform
// value as floats, or a new wrapper of its value source (chosen by the parameter's name)
// holding a counted reference on `material`. A null handle gives an empty record; a
// failure keeps what was filled, sets the text to "[UNDEFINED]" and reports the failure.
ParameterVariant GetParameterVariant(const ov::common::ParameterHandle& parameter, VrelMaterial& material) noexcept;

// Writes the record's floats into the parameter by the parameter's own type, and sets the
// parameter's value again in every case (so its change handling runs even when the floats
// do not fit). A value source is not replaced. S_OK, or E_FAIL for a null handle or a
// library failure (reported).
HRESULT SetParameterVariant(const ov::common::ParameterHandle& parameter, VrelMaterial& material,
                            ParameterVariant record) noexcept;

// UTF-8 from UTF-16 and back; text that is not well-formed throws an Exception with
// status STATUS_ERROR_INVALID_ARGUMENT. A null wide text counts as an empty one.
void AssignNarrowFromWide(std::string& narrow, std::u16string_view wide);
void AssignNarrowFromWide(std::string& narrow, const char16_t* wide);
std::u16string WideFromNarrow(std::string_view narrow);

// Writes the text of the exception being handled to the debugger output, followed by a
// newline and preceded by "<name>: " when a name is given. Call it only inside a handler.
void ReportCurrentException(std::string_view name = {}) noexcept;

// Runs `operation`; an exception is reported and `fallback` answered instead.
template <class T, class Operation>
T CallReportingFailure(T fallback, Operation&& operation) noexcept {
    try {
        return operation();
    } catch (...) {
        ReportCurrentException();
        return fallback;
    }
}

}  // namespace tovanel
