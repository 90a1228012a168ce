/*
 * Turns result codes into names and checks both the name table and the error text a display keeps.
 * The table is walked by index and each entry is looked up again by its value, so the list and the
 * lookup have to agree. Sample codes then cover named values and those that come out as
 * hexadecimal. The last test uses a display that was constructed but not initialised, which is
 * enough for CheckResult and the static ResultText.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "display/DirectXErrors.h"
#include "DisplayTestSupport.h"

namespace {

using Vrim::GetDirectXErrorName;

TEST(DirectXErrorNames, TableHoldsEachPublishedNameOnceInItsFacility)
{
    ASSERT_EQ(Vrim::DirectXErrorNameCount(), 193u);
    std::set<std::string> names;
    std::set<uint32_t> values;
    int ddraw = 0, d3d = 0, dsound = 0;
    for (size_t i = 0; i < Vrim::DirectXErrorNameCount(); ++i) {
        auto [value, name] = Vrim::DirectXErrorNameAt(i);
        // insert reports false for a duplicate, so neither a name nor a value may occur twice; a
        // code shared by several errors has a single name here.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(values.insert(value).second) << std::hex << value;
        if (i > 0) {
            // Values must rise strictly when compared as unsigned numbers.
            EXPECT_LT(Vrim::DirectXErrorNameAt(i - 1).first, value);
        }
        EXPECT_EQ(GetDirectXErrorName(int32_t(value)), name);
        const std::string n = name;
        // The upper half includes the failure bit: 0x887601C2 gives 0x8876.
        const uint32_t facility = value >> 16;
        if (n.rfind("D3DERR_", 0) == 0) {
            ++d3d;
            EXPECT_EQ(facility, 0x8876u) << n;
        } else if (n.rfind("DDERR_", 0) == 0) {
            ++ddraw;
            // The DDERR_ names outside their own facility are limited to these three general
            // codes; a new one has to be added here.
            if (facility != 0x8876u) {
                EXPECT_TRUE(value == 0x80004001u || value == 0x800401F0u || value == 0x80070057u) << n;
            }
        } else if (n.rfind("DSERR_", 0) == 0) {
            ++dsound;
            if (facility != 0x8878u) {
                EXPECT_TRUE(value == 0x80004002u || value == 0x80004005u || value == 0x80040110u) << n;
            }
        } else {
            EXPECT_EQ(n, "E_OUTOFMEMORY");
            EXPECT_EQ(value, 0x8007000Eu);
        }
    }
    // 109 + 70 + 13 and the single E_OUTOFMEMORY make up the 193 entries.
    EXPECT_EQ(ddraw, 109);
    EXPECT_EQ(d3d, 70);
    EXPECT_EQ(dsound, 13);
}

TEST(DirectXErrorNames, KnownValuesSharedValuesAndHexForTheRest)
{
    // A code without a name is printed as lower-case hexadecimal with no prefix or padding: 0
    // gives "0", and 0x88780033, one above DSERR_INVALIDCALL, gives "88780033".
    const struct {
        uint32_t value;
        const char* name;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {0x80004001u, "DDERR_UNSUPPORTED"},
        {0x80004002u, "DSERR_NOINTERFACE"},
        {0x80004005u, "DSERR_GENERIC"},
        {0x80040110u, "DSERR_NOAGGREGATION"},
        {0x800401F0u, "DDERR_NOTINITIALIZED"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "DDERR_INVALIDPARAMS"},
        {0x88760005u, "DDERR_ALREADYINITIALIZED"},
        {0x88760091u, "DDERR_INVALIDPIXELFORMAT"},
        {0x8876014Fu, "DDERR_NOVSYNCHW"},
        {0x887601AEu, "DDERR_SURFACEBUSY"},
        {0x887601C2u, "DDERR_SURFACELOST"},
        {0x887602BBu, "DDERR_DEVICEDOESNTOWNSURFACE"},
        {0x887602BCu, "D3DERR_BADMAJORVERSION"},
        {0x88760836u, "D3DERR_NOTINBEGINSTATEBLOCK"},
        {0x88780032u, "DSERR_INVALIDCALL"},
        {0x887800AAu, "DSERR_UNINITIALIZED"},
        {0x88780033u, "88780033"},
        {0x88760000u, "88760000"},
        {0x7FFFFFFFu, "7fffffff"},
        {0xFFFFFFFFu, "ffffffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDirectXErrorName(int32_t(c.value)), c.name) << std::hex << c.value;
}

class DisplayResultText : public displaytest::DisplayTest {};

TEST_F(DisplayResultText, CheckResultKeepsTheLastFailureAndResultTextNamesTheCodes)
{
    // CheckResult returns true for a failure, not for success.
    EXPECT_TRUE(mDisplay->CheckResult(plat::MakeResult(0x887601C2u), "GetAttachedSurface"));
    EXPECT_EQ(mDisplay->mErrorString, "GetAttachedSurface: DDERR_SURFACELOST");
    EXPECT_FALSE(mDisplay->CheckResult(plat::DD_OK, "Later"));
    // A positive code is not a failure, so like DD_OK it leaves the stored text alone.
    EXPECT_FALSE(mDisplay->CheckResult(1, "Later"));
    EXPECT_EQ(mDisplay->mErrorString, "GetAttachedSurface: DDERR_SURFACELOST");
    EXPECT_TRUE(mDisplay->CheckResult(plat::MakeResult(0x88780033u), "Other"));
    EXPECT_EQ(mDisplay->mErrorString, "Other: 88780033");

    const char* texts[] = {"RESULT_OK",           "RESULT_FAIL",           "RESULT_DD_CREATE_FAIL",
                           "RESULT_SURFACE_FAIL", "RESULT_EXCLUSIVE_FAIL", "RESULT_DISPCHANGE_FAIL",
                           "RESULT_INVALID_COLORDEPTH"};
    // The order of the texts must follow the numeric values of the result codes, 0 to 6; numbers
    // on either side of that range give RESULT_UNKNOWN.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Vrim::DDInterface::ResultText(i), texts[i]);
    EXPECT_EQ(Vrim::DDInterface::ResultText(7), "RESULT_UNKNOWN");
    EXPECT_EQ(Vrim::DDInterface::ResultText(-1), "RESULT_UNKNOWN");
}

} // namespace
