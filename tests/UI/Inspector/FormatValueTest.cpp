/*
 * Checks the text formatValue gives for a number and a slider unit. expectReadouts walks one table
 * of expected readouts, then tries not-a-number with each unit. Both tests run that same walk, the
 * second under a comma locale and a German Qt default, so the text has to stay the same whatever
 * the locale.
 */
#include "UI/Inspector/SliderUnit.h"

#include "TestSupport/CommaLocale.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct ReadoutCase {
    const char* name;
    double value;
    SliderUnit unit;
    const char* readout;
};

// The values are unscaled: 0.125 as a percent is 12.5 and reads 13%, and -0.001 is -0.1, which has
// to lose its sign as 0%. 0.999 counts as below one and reads 1 s, while 1 itself reads 1.0 s.
const ReadoutCase kReadouts[] = {
    {"percent rounds a half up", 0.125, SliderUnit::percent, "13%"},
    {"percent keeps the minus sign", -0.5, SliderUnit::percent, "-50%"},
    {"percent rounds a negative half away from zero", -0.125, SliderUnit::percent, "-13%"},
    {"percent of a product just above a whole number", 1.3, SliderUnit::percent, "130%"},
    {"a tiny negative percent is no negative zero", -0.001, SliderUnit::percent, "0%"},
    {"boost goes past 100", 1.5, SliderUnit::percentBoost, "150%"},
    {"points round down", 12.4, SliderUnit::points, "12 pt"},
    {"points round a half up", 2.5, SliderUnit::points, "3 pt"},
    {"multiplier of a whole number", 2, SliderUnit::multiplier, "2×"},
    {"multiplier with two digits", 0.25, SliderUnit::multiplier, "0.25×"},
    {"multiplier keeps two significant digits", 1.8333, SliderUnit::multiplier, "1.8×"},
    {"seconds below one", 0.75, SliderUnit::seconds, "0.75 s"},
    {"seconds just below one round to one", 0.999, SliderUnit::seconds, "1 s"},
    {"one second has a decimal", 1, SliderUnit::seconds, "1.0 s"},
    {"seconds above one", 2.26, SliderUnit::seconds, "2.3 s"},
    {"raw has two decimals", 0.5, SliderUnit::raw, "0.50"},
    {"raw negative", -0.126, SliderUnit::raw, "-0.13"},
    {"percent beyond 64 bits", 1e30, SliderUnit::percent, "100000000000000005366162204393472%"},
    {"points at the 64-bit edge", 9223372036854775808.0, SliderUnit::points, "9223372036854775808 pt"},
    {"points of infinity", std::numeric_limits<double>::infinity(), SliderUnit::points, "inf pt"},
};

void expectReadouts()
{
    for (const ReadoutCase& c : kReadouts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatValue(c.value, c.unit), c.readout);
    }
    // Not a number prints something for every unit instead of failing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const SliderUnit unit : {SliderUnit::percent, SliderUnit::percentBoost, SliderUnit::points, SliderUnit::multiplier,
                                  SliderUnit::seconds, SliderUnit::raw}) {
        SCOPED_TRACE(static_cast<int>(unit));
        EXPECT_NE(formatValue(nan, unit).find("nan"), std::string::npos);
    }
}

TEST(FormatValue, PrintsEachUnit) { expectReadouts(); }

TEST(FormatValue, PrintsADecimalPointUnderACommaLocale)
{
    const CommaLocale comma;
    // Stops here if the comma locale did not take effect, as the readouts would then pass without
    // proving anything.
    ASSERT_TRUE(CommaLocale::active());
    // A default-made QLocale copies the current default, so it has to be taken before setDefault
    // for the last line to put it back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    expectReadouts();
    QLocale::setDefault(previous);
}

} // namespace
