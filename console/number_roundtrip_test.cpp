// Round trip of number text through the Single reader: the text of a Single,
// typed back at a prompt, gives the Single nearest the 7-digit decimal that
// the text shows.
//
// The reference decimal is worked out without the number text code: MPFR
// gives the exact value's first 16 significant digits, rounded to nearest;
// the 8th of them rounds the first 7 half up. That decimal is rounded to the
// nearest double and then to the nearest Single, as the reader does.
//
// A fixed pseudo-random sample of bit patterns runs always; every one of the
// 2^32 patterns runs when NOMEN_EXHAUSTIVE=1 is set.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/input_item.h"
#include "console/number_text.h"

namespace nomen {
namespace {

// MPFR state of one thread.
class Reference {
 public:
  Reference() { mpfr_init2(x_, 24); }
  ~Reference() { mpfr_clear(x_); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // The Single nearest (through a double) the 7-digit decimal of v.
  Single expected(Single v) {
    if (v == 0) return 0.0f;
    mpfr_set_flt(x_, std::fabs(v), MPFR_RNDN);  // exact: 24 bits
    char digits[32];
    mpfr_exp_t e = 0;
    // |v| ~ 0.d1d2...d16 * 10^e
    mpfr_get_str(digits, &e, 10, 16, x_, MPFR_RNDN);
    long n = 0;
    for (int i = 0; i < 7; ++i) n = n * 10 + (digits[i] - '0');
    if (digits[7] >= '5') ++n;  // half up, looking at the 8th digit only
    char decimal[48];
    std::snprintf(decimal, sizeof decimal, "%s%lde%ld", v < 0 ? "-" : "", n,
                  static_cast<long>(e) - 7);
    return static_cast<Single>(std::strtod(decimal, nullptr));
  }

 private:
  mpfr_t x_;
};

bool is_finite_pattern(std::uint32_t bits) { return (bits & 0x7f800000u) != 0x7f800000u; }

// One failing pattern, described for the test log.
std::string describe(std::uint32_t bits, Single want, const std::string& got) {
  const Single v = std::bit_cast<Single>(bits);
  char buf[160];
  std::snprintf(buf, sizeof buf, "bits 0x%08x (%.9g): text \"%s\" read %s, want %.9g",
                bits, static_cast<double>(v), number_text(v).c_str(), got.c_str(),
                static_cast<double>(want));
  return buf;
}

// Checks one pattern; an empty string when it reads back as expected.
std::string check(Reference& ref, std::uint32_t bits) {
  const Single v = std::bit_cast<Single>(bits);
  const Single want = ref.expected(v);
  std::string got;
  try {
    const std::optional<Single> r = read_single_item(number_text(v));
    if (r && std::bit_cast<std::uint32_t>(*r) == std::bit_cast<std::uint32_t>(want)) return {};
    if (r) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(*r));
      got = buf;
    } else {
      got = "refused";
    }
  } catch (const RunError& e) {
    got = std::string(error_text(e.number));
  }
  return describe(bits, want, got);
}

// Failures collected over many patterns; only the first few are kept.
struct Failures {
  std::mutex lock;
  std::uint64_t count = 0;
  std::vector<std::string> first;

  void add(std::string what) {
    std::lock_guard<std::mutex> g(lock);
    ++count;
    if (first.size() < 20) first.push_back(std::move(what));
  }
  void expect_none() {
    std::string list;
    for (const std::string& f : first) list += f + '\n';
    EXPECT_EQ(count, 0u) << list;
  }
};

TEST(NumberRoundTrip, ChosenValues) {
  Reference ref;
  Failures failures;
  std::vector<Single> values = {0.0f,         -0.0f,          FLT_MAX,     -FLT_MAX,
                                FLT_MIN,      0x1p-149f,      -0x1p-149f,  0.1f,
                                1.0f / 3.0f,  2.0f / 3.0f,    55.75f,      37.616665f,
                                1234567.5f,   12345675.0f,    9999999.0f,  99999995.0f,
                                0.00001f,     0.00048828125f, 0.00012345f, 16777216.0f};
  // Every power of two, and the neighbours of each.
  for (int e = -149; e <= 127; ++e) {
    const Single p = std::ldexp(1.0f, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, FLT_MAX)});
  }
  // Every power of ten that is a Single, and the neighbours of each.
  for (int e = -45; e <= 38; ++e) {
    const Single p = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
    if (p == 0 || std::isinf(p)) continue;
    values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, FLT_MAX)});
  }
  for (Single v : values) {
    for (Single s : {v, -v}) {
      std::string f = check(ref, std::bit_cast<std::uint32_t>(s));
      if (!f.empty()) failures.add(std::move(f));
    }
  }
  failures.expect_none();
}

TEST(NumberRoundTrip, RandomSample) {
  constexpr int kSample = 2'000'000;
  Reference ref;
  Failures failures;
  std::mt19937 gen(20240601u);  // fixed: the same sample every run
  for (int i = 0; i < kSample;) {
    const std::uint32_t bits = static_cast<std::uint32_t>(gen());
    if (!is_finite_pattern(bits)) continue;
    ++i;
    std::string f = check(ref, bits);
    if (!f.empty()) failures.add(std::move(f));
  }
  failures.expect_none();
}

TEST(NumberRoundTrip, Exhaustive) {
  const char* flag = std::getenv("NOMEN_EXHAUSTIVE");
  if (flag == nullptr || std::strcmp(flag, "1") != 0) {
    GTEST_SKIP() << "all 2^32 patterns run only with NOMEN_EXHAUSTIVE=1";
  }
  Failures failures;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // Patterns are handed out in blocks so that the threads share the work.
  constexpr std::uint64_t kBlock = 1u << 16;
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      Reference ref;
      for (;;) {
        const std::uint64_t start = next.fetch_add(kBlock);
        if (start >= (std::uint64_t{1} << 32)) return;
        for (std::uint64_t b = start; b < start + kBlock; ++b) {
          const auto bits = static_cast<std::uint32_t>(b);
          if (!is_finite_pattern(bits)) continue;
          std::string f = check(ref, bits);
          if (!f.empty()) failures.add(std::move(f));
        }
      }
    });
  }
  for (std::thread& t : pool) t.join();
  failures.expect_none();
}

}  // namespace
}  // namespace nomen
