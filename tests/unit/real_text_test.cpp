// real_text_test.cpp: the direct conversion of reals against snprintf("%#.16g") and its cut, over edge values
// and many random doubles (fixed seeds), and the writer's text of the reals JsonCpp reads.
#include <gtest/gtest.h>

#include <json/value.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "envelope/compact_json.h"
#include "envelope/json_rules.h"
#include "envelope/real_text.h"

namespace {

std::string Direct(double value) {
  char text[kRealTextSize];
  const std::size_t length = WriteRealText(value, text);
  EXPECT_EQ(length, std::strlen(text));
  return std::string(text, length);
}

std::string ByPrintf(double value) {
  char text[kRealTextSize];
  return std::string(text, WriteRealTextByPrintf(value, text));
}

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Counts the values whose two texts differ, reporting the first few.
int CountDifferences(const std::vector<double>& values) {
  int differences = 0;
  for (double value : values) {
    const std::string direct = Direct(value);
    const std::string reference = ByPrintf(value);
    if (direct == reference) continue;
    if (++differences <= 5) {
      char exact[40];
      std::snprintf(exact, sizeof exact, "%.17g", value);
      ADD_FAILURE() << exact << ": direct " << direct << ", printf " << reference;
    }
  }
  return differences;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RealText, EdgeValuesAsPrintfWritesThem) {
  std::vector<double> values = {
      0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 0.3, 1.0 / 3, 2.0 / 3, 123.456, 10.25, -0.25,
      DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, DBL_EPSILON, DBL_TRUE_MIN, -DBL_TRUE_MIN,
      FromBits(0x000FFFFFFFFFFFFFull),  // the largest denormal
      FromBits(0x0000000000000002ull), FromBits(0x0008000000000000ull),
      1e15, 1e15 - 1, 1e15 + 1, 999999999999999.9, 1e16, 1e16 - 2, 1e16 + 2, 9999999999999998.0,
      9007199254740992.0, 9007199254740994.0, 4503599627370495.5, 4503599627370497.0,
      1234567890123456.5, 1234567890123457.5, 1125899906842624.25, 1125899906842624.75,  // ties at 16 digits
      0.0001, 0.00009999999999999999, 0.00001, 1e-5 * 9.999999999999999,
      9.9999999999999995e15, 9.999999999999999e15, 9.9999999999999999e-5,
      1e21, 1e22, 1e23, 1e100, 1e-100, 1e300, 1e-300, 1e308, 1e-308, 1e-320, 5e-324,
      1e19, 1.8446744073709552e19, 9.223372036854776e18, 123456789012345678.0,
      5000000000.0, -3000000000.0, 2147483648.0, 4294967296.0, 0.1 + 0.2, 100.0, 1e-4 * 0.5,
      std::nextafter(1e16, 0.0), std::nextafter(1e16, kInf), std::nextafter(1e-4, 0.0), std::nextafter(1e-4, 1.0),
      kInf, -kInf, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
  };
  // Each power of ten and its neighbours: where the exponent and the layout change.
  for (int k = -323; k <= 308; ++k) {
    const double power = std::pow(10.0, k);
    values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, kInf), -power});
  }
  // Each power of two and its neighbours: the widest gaps between doubles.
  for (int k = -1074; k <= 1023; ++k) {
    const double power = std::ldexp(1.0, k);
    values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, kInf)});
  }
  EXPECT_EQ(CountDifferences(values), 0);
}

TEST(RealText, RandomDoublesAsPrintfWritesThem) {
  std::mt19937_64 random(20240101);
  std::vector<double> values;
  // Any bit pattern: every exponent, denormals, NaN payloads.
  for (int i = 0; i < 100000; ++i) values.push_back(FromBits(random()));
  // Decimal amounts as business data holds them: n / 10^d.
  for (int i = 0; i < 100000; ++i) {
    const double n = static_cast<double>(random() % 100000000000ull);
    values.push_back(n / std::pow(10.0, static_cast<int>(random() % 12)));
  }
  // Integers and halves around 2^50 to 10^16, where the 16th digit and ties sit.
  for (int i = 0; i < 50000; ++i) {
    const double n = static_cast<double>((random() % 9000000000000000ull) + 1000000000000000ull);
    values.push_back(n);
    values.push_back(std::ldexp(static_cast<double>(random() % (1ull << 53)), -static_cast<int>(random() % 4)));
  }
  // Dyadic values of every length of fraction from 2^53 down to 2^-70: ties at the 16th digit among them.
  for (int i = 0; i < 100000; ++i) {
    values.push_back(std::ldexp(static_cast<double>(random() % (1ull << 53)), -static_cast<int>(random() % 124)));
  }
  // Just below and above each 16-digit boundary: 9.999999999999999...e(x) and 1.000000000000000...e(x).
  for (int k = -5; k <= 16; ++k) {
    for (int ulps = 1; ulps <= 40; ++ulps) {
      double below = std::pow(10.0, k), above = below;
      for (int n = 0; n < ulps; ++n) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, kInf);
      }
      values.insert(values.end(), {below, above, below * 0.5, above * 2});
    }
  }
  // Uniform magnitudes within each decade from 1e-30 to 1e30.
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int i = 0; i < 50000; ++i) values.push_back(unit(random) * std::pow(10.0, static_cast<int>(random() % 61) - 30));
  EXPECT_EQ(CountDifferences(values), 0);
}

struct KnownCase {
  double value;
  const char* text;
};

// The reference itself: what the module has always written for these.
TEST(RealText, KeepsTheModulesForm) {
  const KnownCase cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.50"},
      {3.0, "3.0"},
      {123.456, "123.4560"},
      {1.0 / 3, "0.3333333333333333"},
      {1e15, "1000000000000000."},  // sixteen integer digits: printf's point, no digit after it
      {123456789012345.0, "123456789012345.0"},
      {1e16, "1.000000000000000e+16"},
      {1e-5, "1.000000000000000e-05"},
      {0.0001, "0.00010"},
      {1234567890123456.5, "1234567890123456."},  // a tie goes to the even digit
      {1234567890123457.5, "1234567890123458."},
      {DBL_MAX, "1.797693134862316e+308"},
      {DBL_TRUE_MIN, "4.940656458412465e-324"},
  };
  for (const KnownCase& c : cases) {
    EXPECT_EQ(Direct(c.value), c.text);
    EXPECT_EQ(ByPrintf(c.value), c.text);
  }
}

// Reals as JsonCpp reads them from a request, written by the module's writer: the same as through printf. A
// number too large for a double is no JSON to the reader, so no infinity (nor NaN) comes from a request.
TEST(RealText, WriterGivesPrintfsTextForParsedReals) {
  struct ParsedCase {
    const char* text;
    bool read;
  };
  const ParsedCase cases[] = {
      {"1e400", false}, {"-1e400", false}, {"1e-400", true}, {"-0.0", true}, {"0.1", true}, {"5e-324", true},
      {"1.7976931348623157e308", true}, {"12345678901234567890", true}, {"-9223372036854775809", true},
      {"3.14159265358979323846", true}, {"[0.5,1e15,-2.5e-7]", true},
  };
  for (const ParsedCase& c : cases) {
    Json::Value value;
    ASSERT_EQ(ParseJson(c.text, value), c.read) << c.text;
    if (!c.read) continue;
    std::string expected;
    if (value.isArray()) {
      expected = "[";
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) expected += (i ? "," : "") + ByPrintf(value[i].asDouble());
      expected += "]";
    } else {
      ASSERT_TRUE(value.isDouble()) << c.text;
      expected = ByPrintf(value.asDouble());
    }
    EXPECT_EQ(WriteCompactJson(value), expected) << c.text;
  }
}

}  // namespace
