/*
 * Exercises clearing, copying and converting VARIANT values. A small owner type initialises each
 * VARIANT and clears it at the end of its scope, and two helpers fill it from a text or a table
 * row, so the conversion tests are tables run through one loop with fresh values on each pass. The
 * expectations fix texts, rounding and error codes, and ownership too: a successful call replaces
 * what the destination held, a refused one leaves it as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "platform/Variant.h"

namespace {

using namespace std::string_view_literals;
using namespace platform;

// A VARIANT that is cleared when the test ends.
struct Owned : VARIANT {
    // SetText and Set start with VariantClear, which reads the type, so the type has to be valid
    // from the start.
    Owned() { VariantInit(this); }
    // VariantClear refuses a type it does not know, so a test that plants one puts VT_EMPTY back
    // before this runs.
    ~Owned() { VariantClear(this); }
    // A copied struct would share one BSTR, and both destructors would free it.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// Works by length, not by terminator: u"a\0b"sv is stored as three units. The old value is freed
// first, so v must already be initialised.
void SetText(VARIANT& v, std::u16string_view text) {
    VariantClear(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
}

// Reads bstrVal without looking at vt, so v must hold a VT_BSTR. A null text has length 0 and
// reads as empty.
std::u16string TextOf(const VARIANT& v) {
    return std::u16string(v.bstrVal == nullptr ? u"" : v.bstrVal, SysStringLen(v.bstrVal));
}

// A source value: its type and, by type, the number (exact for every type but VT_R4,
// which takes the nearest float) or the text.
struct Source {
    VARTYPE vt;
    double number = 0;
    std::u16string_view text = {};
};

void Set(VARIANT& v, const Source& source) {
    VariantClear(&v);
    v.vt = source.vt;
    switch (source.vt) {
        case VT_I4: v.lVal = LONG(source.number); break;
        case VT_INT: v.intVal = INT(source.number); break;
        case VT_UI4: v.ulVal = ULONG(source.number); break;
        case VT_R4: v.fltVal = FLOAT(source.number); break;
        case VT_R8: v.dblVal = source.number; break;
        // VARIANT_TRUE is -1, which is why the tables below expect true to become "-1" as text and
        // 0xFFFFFFFF as ULONG.
        case VT_BOOL: v.boolVal = source.number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_BSTR: SetText(v, source.text); break;
        default: break;
    }
}

TEST(VariantTest, ClearFreesTheTextAndRefusesUnknownTypes) {
    Owned v;
    SetText(v, u"R:\\Common\\");
    EXPECT_EQ(VariantClear(&v), S_OK);  // LeakSanitizer sees the text freed
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = 2;  // a type this layer does not know
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 2);
    v.vt = VT_EMPTY;
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(VariantTest, CopyDuplicatesTheTextAndFreesWhatTheDestinationHeld) {
    Owned source, destination;
    // The embedded zero shows that the copy goes by the stored length; one that stopped at the
    // first zero would give "a".
    SetText(source, u"a\0b"sv);
    SetText(destination, u"old");
    ASSERT_EQ(VariantCopy(&destination, &source), S_OK);
    EXPECT_EQ(destination.vt, VT_BSTR);
    EXPECT_NE(destination.bstrVal, source.bstrVal);
    EXPECT_EQ(TextOf(destination), u"a\0b"sv);

    // Onto itself: nothing changes, nothing is freed.
    const BSTR kept = source.bstrVal;
    // Clearing the destination before reading the source would lose the text here, as both are the
    // same VARIANT.
    EXPECT_EQ(VariantCopy(&source, &source), S_OK);
    EXPECT_EQ(source.bstrVal, kept);
    EXPECT_EQ(TextOf(source), u"a\0b"sv);

    // A null text is a valid empty text and stays null.
    Owned nullText;
    nullText.vt = VT_BSTR;
    ASSERT_EQ(VariantCopy(&destination, &nullText), S_OK);
    EXPECT_EQ(destination.vt, VT_BSTR);
    EXPECT_EQ(destination.bstrVal, nullptr);

    Owned unknown;
    unknown.vt = 2;
    // The source type has to be checked before the destination is cleared, or this text would be
    // lost.
    SetText(destination, u"kept");
    EXPECT_EQ(VariantCopy(&destination, &unknown), DISP_E_BADVARTYPE);
    EXPECT_EQ(TextOf(destination), u"kept");
    unknown.vt = VT_EMPTY;
    EXPECT_EQ(VariantCopy(nullptr, &source), E_INVALIDARG);
}

TEST(VariantTest, ChangeTypeToText) {
    struct Case {
        Source source;
        std::u16string_view text;
    };
    // VT_R4 is written with up to seven significant digits and VT_R8 with up to fifteen: 16777216
    // has eight, so it becomes 1.677722E+07, while 1/3 gives fifteen threes.
    const Case cases[] = {
        {{VT_EMPTY}, u""},
        {{VT_I4, -42}, u"-42"},
        {{VT_INT, 2147483647}, u"2147483647"},
        {{VT_UI4, 4294967295}, u"4294967295"},
        {{VT_R4, 2.5}, u"2.5"},
        {{VT_R4, 0.05}, u"0.05"},
        {{VT_R4, 16777216.0}, u"1.677722E+07"},
        {{VT_R8, 0.1}, u"0.1"},
        {{VT_R8, 1.0 / 3.0}, u"0.333333333333333"},
        {{VT_R8, 1234567.0}, u"1234567"},
        {{VT_R8, 1e20}, u"1E+20"},
        {{VT_R8, -0.000012345}, u"-1.2345E-05"},
        {{VT_BOOL, 1}, u"-1"},
        {{VT_BOOL, 0}, u"0"},
        {{VT_BSTR, 0, u"D:\\Prefs"sv}, u"D:\\Prefs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        Owned source, destination;
        Set(source, c.source);
        ASSERT_EQ(VariantChangeType(&destination, &source, 0, VT_BSTR), S_OK);
        EXPECT_EQ(destination.vt, VT_BSTR);
        // Unlike VariantCopy with a null text, a conversion gives an allocated text even when the
        // source is VT_EMPTY.
        ASSERT_NE(destination.bstrVal, nullptr);
        EXPECT_EQ(TextOf(destination), c.text);
    }
}

TEST(VariantTest, ChangeTypeToUnsignedInteger) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Source source;
        HRESULT result;
        ULONG value;
    };
    // Range is judged after rounding: -0.4 becomes 0 and passes, -0.6 becomes -1 and overflows,
    // and 4294967295.5 goes to the even neighbour, one past the largest ULONG. Text rounds the
    // same way, so "15E-1" is 1.5 and gives 2. Text that is not a complete number is a type
    // mismatch, while a well-formed one that is too large, such as "1e400", is an overflow.
    const Case cases[] = {
        {{VT_EMPTY}, S_OK, 0},
        {{VT_I4, 7}, S_OK, 7},
        {{VT_I4, -1}, DISP_E_OVERFLOW, 0},
        {{VT_INT, 1033}, S_OK, 1033},
        {{VT_UI4, 4294967295}, S_OK, 4294967295u},
        {{VT_R4, 1.5}, S_OK, 2},
        {{VT_R8, 2.5}, S_OK, 2},  // halves go to the even neighbour
        {{VT_R8, 3.5}, S_OK, 4},
        {{VT_R8, 2.4999}, S_OK, 2},
        {{VT_R8, -0.4}, S_OK, 0},
        {{VT_R8, -0.6}, DISP_E_OVERFLOW, 0},
        {{VT_R8, 4294967295.4}, S_OK, 4294967295u},
        {{VT_R8, 4294967295.5}, DISP_E_OVERFLOW, 0},
        {{VT_R8, kNaN}, DISP_E_OVERFLOW, 0},
        {{VT_BOOL, 1}, S_OK, 0xFFFFFFFFu},
        {{VT_BOOL, 0}, S_OK, 0},
        {{VT_BSTR, 0, u"1033"sv}, S_OK, 1033},
        {{VT_BSTR, 0, u" \t+12 "sv}, S_OK, 12},
        {{VT_BSTR, 0, u"00000000000000000042"sv}, S_OK, 42},
        {{VT_BSTR, 0, u"12.5"sv}, S_OK, 12},
        {{VT_BSTR, 0, u"13.5"sv}, S_OK, 14},
        {{VT_BSTR, 0, u"0.5000001"sv}, S_OK, 1},
        {{VT_BSTR, 0, u".5"sv}, S_OK, 0},
        {{VT_BSTR, 0, u"5."sv}, S_OK, 5},
        {{VT_BSTR, 0, u"1.5e3"sv}, S_OK, 1500},
        {{VT_BSTR, 0, u"15E-1"sv}, S_OK, 2},
        {{VT_BSTR, 0, u"1e-3"sv}, S_OK, 0},
        {{VT_BSTR, 0, u"0e999999999999999"sv}, S_OK, 0},
        {{VT_BSTR, 0, u"-0"sv}, S_OK, 0},
        {{VT_BSTR, 0, u"4294967295"sv}, S_OK, 4294967295u},
        {{VT_BSTR, 0, u"4294967296"sv}, DISP_E_OVERFLOW, 0},
        {{VT_BSTR, 0, u"1e400"sv}, DISP_E_OVERFLOW, 0},
        {{VT_BSTR, 0, u"-1"sv}, DISP_E_OVERFLOW, 0},
        {{VT_BSTR, 0, u""sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u" "sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u"abc"sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u"12abc"sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u"1 2"sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u"1,000"sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u"1e"sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u"."sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u"&H10"sv}, DISP_E_TYPEMISMATCH, 0},
        {{VT_BSTR, 0, u"\x0661"sv}, DISP_E_TYPEMISMATCH, 0},  // a digit of another script
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        Owned source, destination;
        Set(source, c.source);
        EXPECT_EQ(VariantChangeType(&destination, &source, 0, VT_UI4), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(destination.vt, VT_UI4);
            EXPECT_EQ(destination.ulVal, c.value);
        } else {
            // The destination started empty and a failure must not touch it; the row's value is
            // not used then.
            EXPECT_EQ(destination.vt, VT_EMPTY);
        }
    }
}

TEST(VariantTest, ChangeTypeInPlaceReplacesTheSourceAndAFailureChangesNothing) {
    Owned v;
    SetText(v, u"42");
    // Source and destination are one VARIANT, so the number has to be read before the text is
    // freed.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_UI4), S_OK);  // the text is freed
    EXPECT_EQ(v.vt, VT_UI4);
    EXPECT_EQ(v.ulVal, 42u);

    Owned number, destination;
    number.vt = VT_R8;
    number.dblVal = 2.5;
    ASSERT_EQ(VariantChangeType(&number, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(TextOf(number), u"2.5");

    SetText(v, u"not a number");
    SetText(destination, u"kept");
    EXPECT_EQ(VariantChangeType(&destination, &v, 0, VT_UI4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(TextOf(destination), u"kept");
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_UI4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(TextOf(v), u"not a number");
}

TEST(VariantTest, ChangeTypeRefusesWhatItDoesNotConvert) {
    Owned source, destination;
    source.vt = VT_I4;
    source.lVal = 3;
    // VT_R8 is known as a source but refused as a target, which gives a different code from type
    // 2, which is not known at all.
    EXPECT_EQ(VariantChangeType(&destination, &source, 0, VT_R8), E_NOTIMPL);
    EXPECT_EQ(VariantChangeType(&destination, &source, 1, VT_BSTR), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&destination, &source, 0, 2), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(nullptr, &source, 0, VT_BSTR), E_INVALIDARG);
    EXPECT_EQ(destination.vt, VT_EMPTY);

    // A target equal to the source's type copies the value, and VT_EMPTY as the target just
    // empties the destination.
    ASSERT_EQ(VariantChangeType(&destination, &source, 0, VT_I4), S_OK);
    EXPECT_EQ(destination.lVal, 3);
    ASSERT_EQ(VariantChangeType(&destination, &source, 0, VT_EMPTY), S_OK);
    EXPECT_EQ(destination.vt, VT_EMPTY);
}

}  // namespace
